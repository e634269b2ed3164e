/*
 * Builds deterministic NMEA test logs together with the results the window should produce from
 * them. generate() takes every random choice from one seeded Rng in a fixed order. It builds a
 * list of Items (real fixes mixed with malformed or invalid sentences) and lays them out on noisy
 * lines. It then walks the kept items again to work out the accepted sentences and the day files,
 * opening a new file whenever a valid RMC falls on a new day. The public single-sentence builders
 * and ggaLine share the same field and checksum helpers.
 */
#include "nmeagen.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace nmeagen {

namespace {

// splitmix64: the same numbers on every platform and library.
class Rng
{
public:
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // For n of 0 or less, returns 0 without drawing, so later draws differ from a call with n
    // above 0.
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    // Each call draws once. It is true in p cases out of 100: p of 0 is never true, and p of 100
    // or more is always true.
    bool percent(int p) { return below(100) < p; }
    // Keeps the top 53 bits of a draw and scales them to a fraction below one, so the result runs
    // from lo up to, but not including, hi.
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) / 9007199254740992.0; }

private:
    uint64_t state;
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long daysFromCivil(int y, int m, int d)
{
    // Counts the year from March, so that February and its leap day come last. For example,
    // 1970-01-01 becomes the eleventh month of 1969 and comes out as 0, and 2011-06-22 gives
    // 15147.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int &y, int &m, int &d)
{
    // Reverses daysFromCivil, so 15147 gives back 2011, 6, 22.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // mp counts months from March, so January and February belong to the next civil year.
    y = int(yoe + era * 400 + (m <= 2));
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts off any output past 255 characters.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// A decimal with a point whatever the locale: printf's "%f" takes the
// locale's separator once Qt has set the locale from the environment.
std::string fixed(double value, int decimals, size_t width = 0)
{
    char buffer[64];
    // to_chars rounds to the given number of decimals and never uses the locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer, end);
    if (text.size() < width)
        text.insert(text[0] == '-' ? 1 : 0, width - text.size(), '0');
    return text;
}

std::string join(const std::vector<std::string> &fields)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += fields[i];
    }
    return out;
}

std::string latitudeText(double latitude)
{
    // Uses the ddmm.mmmm form. The sign is dropped because the hemisphere has its own field. For
    // example, 48.8566 becomes "48" + "51.3960".
    const double a = latitude < 0 ? -latitude : latitude;
    const int degrees = int(a);
    return format("%02d", degrees) + fixed((a - degrees) * 60.0, 4, 7);
}

std::string longitudeText(double longitude)
{
    // Same layout with three degree digits, so 2.3522 gives "002" + "21.1320".
    const double a = longitude < 0 ? -longitude : longitude;
    const int degrees = int(a);
    return format("%03d", degrees) + fixed((a - degrees) * 60.0, 4, 7);
}

std::string timeText(int hour, int minute, int second, int millis)
{
    // The result is always 10 characters, which malformed() depends on when it cuts it to 9.
    return format("%02d%02d%02d.%03d", hour, minute, second, millis);
}

std::vector<std::string> rmcFields(const std::string &time, const std::string &date, double latitude,
                                   double longitude)
{
    return {"GPRMC", time, "A", latitudeText(latitude), latitude < 0 ? "S" : "N",
            longitudeText(longitude), longitude < 0 ? "W" : "E", "0.13", "309.62", date, "", "", "A"};
}

std::vector<std::string> ggaFields(const std::string &time, double latitude, double longitude)
{
    // Fifteen fields and fourteen commas, which the malformed cases add to or take from.
    return {"GPGGA", time, latitudeText(latitude), latitude < 0 ? "S" : "N", longitudeText(longitude),
            longitude < 0 ? "W" : "E", "1", "08", "1.01", "545.4", "M", "46.9", "M", "", "0000"};
}

std::vector<std::string> hprFields(double heading, double pitch, double roll)
{
    // Eight fields and seven commas, with each angle given to one decimal.
    return {"PTNTHPR", fixed(heading, 1), "N", fixed(pitch, 1), "N", fixed(roll, 1), "N", "0"};
}

std::string bodyOf(const std::vector<std::string> &fields)
{
    // The body has no "$", so the checksum covers only the text between "$" and "*".
    const std::string body = join(fields);
    return body + "*" + checksum(body);
}

// Something to put on a line, and whether the window keeps it.
struct Item
{
    std::string text; // starts with "$"
    bool kept = false;
    // Only a real GPRMC sets validFix, fixDay and fixName, so only it can open a day file.
    bool validFix = false;
    long fixDay = 0;      // days since 1970 of a valid fix
    std::string fixName;  // its day-file name
};

Item plain(std::string text, bool kept)
{
    Item item;
    item.text = std::move(text);
    item.kept = kept;
    return item;
}

std::string fileName(int y, int mo, int d, int h, int mi, int s)
{
    return format("Korvane_%04d-%02d-%02d-%02d-%02d-%02d.nmea", y, mo, d, h, mi, s);
}

// A sentence that the window must drop, made from a real one.
std::string malformed(Rng &rng, const std::string &time, const std::string &date, double lat, double lon)
{
    // A single draw picks the kind. Cases 0 to 4 keep a correct checksum, so only the shape of a
    // field is wrong.
    switch (rng.below(6)) {
    case 0: { // two decimals in the time: 9 characters
        auto f = rmcFields(time.substr(0, 9), date, lat, lon);
        return "$" + bodyOf(f);
    }
    case 1: { // 13 commas
        auto f = ggaFields(time, lat, lon);
        f.pop_back();
        return "$" + bodyOf(f);
    }
    case 2: { // 15 commas
        auto f = ggaFields(time, lat, lon);
        f.push_back("");
        return "$" + bodyOf(f);
    }
    case 3: { // PTNTHPR with 6 commas
        auto f = hprFields(12.5, 0.3, -0.2);
        f.pop_back();
        return "$" + bodyOf(f);
    }
    case 4: { // a date of 7 characters
        // Appending "1" to the ddmmyy date makes it seven characters long.
        auto f = rmcFields(time, date + "1", lat, lon);
        return "$" + bodyOf(f);
    }
    default: { // cut off in the middle, as after a lost byte run
        const std::string whole = "$" + bodyOf(ggaFields(time, lat, lon));
        // Keeps half the sentence, so its "*" and checksum are lost.
        return whole.substr(0, whole.size() / 2);
    }
    }
}

const char *const prefixes[] = {"GPS>", "  ", "~~", "\t", "ok ", "<>"};
const char *const noDollarLines[] = {"", "waiting", "  ", "ok"};

} // namespace

std::string checksum(const std::string &body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return format("%02X", sum);
}

std::string sentence(const std::string &body)
{
    return "$" + body + "*" + checksum(body);
}

std::string gprmc(int year, int month, int day, int hour, int minute, int second, int millis,
                  double latitude, double longitude)
{
    // Builds ddmmyy with a two-digit year, so 2011-06-22 gives "220611".
    const std::string date = format("%02d%02d%02d", day, month, year % 100);
    return "$" + bodyOf(rmcFields(timeText(hour, minute, second, millis), date, latitude, longitude));
}

std::string gpgga(int hour, int minute, int second, int millis, double latitude, double longitude)
{
    return "$" + bodyOf(ggaFields(timeText(hour, minute, second, millis), latitude, longitude));
}

std::string ptnthpr(double heading, double pitch, double roll)
{
    return "$" + bodyOf(hprFields(heading, pitch, roll));
}

std::string ggaLine(size_t length, const std::vector<size_t> &ends, std::vector<std::string> &sentences)
{
    // The sentence below is 69 characters with the station field empty: a 65-character body, plus
    // "$", "*" and two checksum digits.
    const size_t usual = 69;
    std::string line;
    std::vector<size_t> targets = ends;
    targets.push_back(length);
    for (size_t target : targets) {
        while (line.size() < target) {
            const size_t left = target - line.size();
            // Sentences stay 69 characters until fewer than 138 remain, then one sentence of 69 to
            // 137 characters fills the gap. For example, a target of 200 takes 69 and then 131.
            // Because size_t is unsigned, a gap under 69 would make size - usual wrap around.
            const size_t size = left < 2 * usual ? left : usual; // the last one reaches the target
            // Numbering counts the sentences already in the vector and so continues across calls.
            // Sentence 3725 gets the time 010205.
            const int n = int(sentences.size());
            // The station field, empty in a usual sentence, takes up the rest.
            std::string body = format("GPGGA,%02d%02d%02d.000,4851.396,N,00221.132,E,1,08,0.9,545.4,M,46.9,M,,",
                                      n / 3600 % 24, n / 60 % 60, n % 60);
            // The zeros lengthen the station field and leave every other field unchanged.
            body.append(size - usual, '0');
            sentences.push_back(sentence(body));
            line += sentences.back();
        }
    }
    return line;
}

std::string concatenate(const std::vector<DayFile> &files)
{
    std::string all;
    for (const DayFile &f : files)
        all += f.content;
    return all;
}

Log generate(const Options &o)
{
    Rng rng(o.seed);
    std::vector<Item> items;
    double lat = 48.8566, lon = 2.3522, heading = 90.0;
    const long firstDay = daysFromCivil(o.year, o.month, o.day);

    for (int d = 0; d < o.days; ++d) {
        long start = (firstDay + d) * 86400L + o.startHour * 3600L + o.startMinute * 60L + o.startSecond;
        if (d > 0)
            start += d * 7 * 60L + rng.below(60); // each day starts a little later
        for (int k = 0; k < o.fixesPerDay; ++k) {
            const long t = start + long(k) * o.secondsPerFix;
            // A fix that runs past midnight gets the next date, and its RMC then opens a new file.
            const long dayNo = t / 86400L;
            const int secOfDay = int(t % 86400L);
            int y, mo, dd;
            civilFromDays(dayNo, y, mo, dd);
            const int h = secOfDay / 3600, mi = secOfDay / 60 % 60, s = secOfDay % 60;
            const std::string time = timeText(h, mi, s, 0);
            const std::string date = format("%02d%02d%02d", dd, mo, y % 100);
            // The draws always come in this order, so one seed always gives the same track.
            lat += rng.uniform(-0.0001, 0.0001);
            lon += rng.uniform(-0.0001, 0.0001);
            heading += rng.uniform(-2.0, 2.0);
            if (heading < 0)
                heading += 360.0;
            if (heading >= 360.0)
                heading -= 360.0;

            Item gga = plain(gpgga(h, mi, s, 0, lat, lon), true);
            Item rmc{gprmc(y, mo, dd, h, mi, s, 0, lat, lon), true, true, dayNo, fileName(y, mo, dd, h, mi, s)};
            const double pitch = rng.uniform(-5, 5); // one at a time: the same order everywhere
            const double roll = rng.uniform(-5, 5);
            Item hpr = plain(ptnthpr(heading, pitch, roll), true);
            // Before each real sentence, a malformed one that is dropped may be slipped in. The
            // malformed draw always happens, but the invalid-fix draw happens only when
            // invalidFixes is set, so turning that option on changes every later draw.
            for (Item *item : {&gga, &rmc, &hpr}) {
                if (rng.percent(o.malformedPercent))
                    items.push_back(plain(malformed(rng, time, date, lat, lon), false));
                if (o.invalidFixes && rng.percent(1)) {
                    // Passes the length tests, but day 00 / month 13 / hour 25.
                    const std::string bad[] = {"001311", "321211", "150611"};
                    const int which = rng.below(3);
                    const std::string badTime = which == 2 ? "250509.000" : time;
                    items.push_back(plain("$" + bodyOf(rmcFields(badTime, bad[which], lat, lon)), true));
                }
                items.push_back(*item);
            }
        }
    }

    Log log;
    // Lay the items out on lines.
    for (size_t i = 0; i < items.size();) {
        if (rng.percent(o.emptyLinePercent))
            log.lines.push_back(noDollarLines[rng.below(4)]);
        std::string line;
        if (rng.percent(o.prefixPercent))
            line += prefixes[rng.below(6)];
        int count = 1;
        if (rng.percent(o.joinPercent))
            count += 1 + rng.below(2);
        for (int c = 0; c < count && i < items.size(); ++c, ++i) {
            if (rng.percent(1))
                line += "$"; // "$$": an empty sentence, dropped
            line += items[i].text;
        }
        log.lines.push_back(line);
    }
    // Counts every item, including dropped malformed ones, but not the empty "$$" sentences, which
    // are no items.
    log.sentenceCount = items.size();

    // What the window keeps and which files it writes.
    std::map<std::string, size_t> byName;
    // Kept sentences that come before the first valid fix go to a file of this fixed name. If
    // nothing is kept at all, finish() still records that file with empty content.
    std::string segmentName = "Korvane_1998-01-01-00-01-02.nmea";
    long segmentDay = -1;
    std::string content;
    // A new name gets a new file, in order. A name already used, as when two segments start in the
    // same second, has its content appended.
    auto finish = [&]() {
        auto found = byName.find(segmentName);
        if (found == byName.end()) {
            byName[segmentName] = log.files.size();
            log.files.push_back({segmentName, content});
        } else {
            log.files[found->second].content += content; // the same second again: appended
        }
        content.clear();
    };
    for (const Item &item : items) {
        if (!item.kept)
            continue;
        const std::string kept = item.text + "\r\n";
        log.accepted.push_back(kept);
        // A file changes only at a valid RMC on another day. The GGA written just before that RMC
        // therefore stays in the previous day's file. On the first day nothing is closed, so that
        // GGA joins the first file.
        if (item.validFix) {
            if (segmentDay < 0) {
                segmentDay = item.fixDay;
                segmentName = item.fixName;
            } else if (item.fixDay != segmentDay) {
                finish();
                segmentDay = item.fixDay;
                segmentName = item.fixName;
            }
        }
        content += kept;
    }
    finish();
    return log;
}

} // namespace nmeagen
