#ifndef NMEAGEN_H
#define NMEAGEN_H

#include <cstdint>
#include <string>
#include <vector>

// A deterministic generator of the data a logger records: a track of
// GPGGA, GPRMC and PTNTHPR sentences over several days, with the noise of a
// real log (lines holding several sentences, text before the first "$",
// malformed sentences that the window must drop). It also works out what
// the window must keep and which day files it must write, by construction
// rather than by parsing, so the tests get an independent answer.
namespace nmeagen {

struct Options
{
    uint64_t seed = 1;
    int days = 3;
    int fixesPerDay = 1200;  // each fix is a GPGGA, a GPRMC and a PTNTHPR
    int secondsPerFix = 1;
    int year = 2011, month = 6, day = 22;  // the first day
    int startHour = 8, startMinute = 5, startSecond = 9;
    // Noise, in percent of the sentences or lines.
    int joinPercent = 10;      // a line also holds the next sentence(s)
    int prefixPercent = 5;     // text before the first "$"
    int malformedPercent = 3;  // a rejected sentence is slipped in
    int emptyLinePercent = 1;  // a line without "$"
    bool invalidFixes = false; // slip in GPRMC sentences with no valid date-time
};

struct DayFile
{
    std::string name;    // "Korvane_2011-06-22-08-05-09.nmea"
    std::string content; // the kept sentences of the day, each "$...\r\n"
};

struct Log
{
    std::vector<std::string> lines;    // the data lines, without terminator
    std::vector<std::string> accepted; // kept sentences in order, "$...\r\n"
    std::vector<DayFile> files;        // in the order the window writes them
    size_t sentenceCount = 0;          // sentences of every kind on the lines
};

Log generate(const Options &options);

// NMEA checksum of the text between "$" and "*": two upper-case hex digits.
std::string checksum(const std::string &body);
// "$" + body + "*" + checksum (no terminator).
std::string sentence(const std::string &body);

// Single sentences (no terminator), fields as a logger writes them.
std::string gprmc(int year, int month, int day, int hour, int minute, int second, int millis,
                  double latitude, double longitude);
std::string gpgga(int hour, int minute, int second, int millis, double latitude, double longitude);
std::string ptnthpr(double heading, double pitch, double roll);

// A data line of `length` characters (at least 69) holding only numbered
// GPGGA sentences of 69 characters, as a logger sends them when it ends no
// line; one sentence is drawn out wherever needed so that a sentence ends
// exactly at each of `ends` (ascending, 69 or more apart and from the
// line's ends) and at the line's end. They are appended to `sentences`,
// numbered on from those already there.
std::string ggaLine(size_t length, const std::vector<size_t> &ends, std::vector<std::string> &sentences);

// Concatenates the contents of files, in order.
std::string concatenate(const std::vector<DayFile> &files);

} // namespace nmeagen

#endif
