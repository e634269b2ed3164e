#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

// Shared by the benchmarks: the generated logs, memory figures and a quiet
// trace.

#include "nmeagen.h"

#include <QtGlobal>
#include <QString>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

// The logger's line rate: 115200 baud, 8N1, ten bits a byte.
constexpr double lineRate = 11520.0;

// Bytes the logger sends for the data lines, each with its "\r\n".
inline size_t dataBytes(const nmeagen::Log &log)
{
    size_t bytes = 0;
    for (const std::string &line : log.lines)
        bytes += line.size() + 2;
    return bytes;
}

// A multi-day log of at least 5 MiB, the same on every run.
inline nmeagen::Log bigLog()
{
    nmeagen::Options o;
    o.seed = 8;
    o.days = 5;
    o.invalidFixes = true;
    for (o.fixesPerDay = 5000;; o.fixesPerDay += 500) {
        nmeagen::Log log = nmeagen::generate(o);
        if (dataBytes(log) >= 5u * 1024 * 1024)
            return log;
    }
}

// About 200 KB over two days, for the download at the line rate.
inline nmeagen::Log smallLog()
{
    nmeagen::Options o;
    o.seed = 200;
    o.days = 2;
    for (o.fixesPerDay = 400;; o.fixesPerDay += 10) {
        nmeagen::Log log = nmeagen::generate(o);
        if (dataBytes(log) >= 200u * 1000)
            return log;
    }
}

// The whole log as the logger's wire carries it.
inline std::string wireText(const nmeagen::Log &log)
{
    std::string text;
    text.reserve(dataBytes(log));
    for (const std::string &line : log.lines)
        text.append(line).append("\r\n");
    return text;
}

inline long currentRssKB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long peakRssKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Starts the peak over from the present size (Linux 4.0 and later), so a
// peak reached while the program started up does not count.
inline bool resetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// The window traces every line to the debug stream; a GUI program has no
// console to print them on, so they are formatted and then dropped here.
inline void dropTrace(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (text.contains(QLatin1String("propagateSizeHints")) || text.contains(QLatin1String("connectSlotsByName"))
        || text.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

inline const char *verdict(bool met) { return met ? "met" : "MISSED"; }

} // namespace bench

#endif
