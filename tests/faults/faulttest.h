#ifndef FAULTTEST_H
#define FAULTTEST_H

// Helpers of the window's fault tests: line noise as a real cable delivers
// it, and the process's memory.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FAULTTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULTTEST_ASAN 1
#endif
#endif

#ifdef FAULTTEST_ASAN
// The sanitizer's run-time provides it; GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace faulttest {

using Files = QMap<QString, QByteArray>; // day-file name -> content

inline Files filesIn(const QString &folder)
{
    Files files;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        QFile f(folder + "/" + name);
        if (QFileInfo(f).isSymLink())
            files[name] = QByteArray("<link>"); // never read through: /dev/full reads without end
        else
            files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

// '$' would start a sentence and '#' a reply of its own: the day files
// would then depend on the noise. Every other byte value (NUL, CR and LF
// included) reaches the window as it is.
inline void makeInert(std::string &bytes)
{
    for (char &c : bytes)
        if (c == '$' || c == '#')
            c = '?';
}

// Bytes of any value but '$' and '#'; without line feeds if asked.
inline std::string randomBytes(std::mt19937_64 &rng, size_t count, bool lineFeeds)
{
    std::string out(count, '\0');
    for (char &c : out) {
        c = char(rng() & 0xff);
        if (!lineFeeds && c == '\n')
            c = ' ';
    }
    makeInert(out);
    return out;
}

// What a receiver clocked at `readBaud` makes of bytes sent at `sentBaud`
// (8N1 both): it waits for the line to be idle, takes a falling edge as a
// start bit, samples eight data bits and the stop bit in the middle of its
// own bit times; a character whose stop bit reads low is a framing error,
// which the Linux tty delivers as a NUL byte.
inline std::string misclocked(const std::string &bytes, unsigned sentBaud, unsigned readBaud)
{
    std::vector<int> line; // the sender's line level, one entry per sender bit
    for (int i = 0; i < 4; ++i)
        line.push_back(1);
    for (unsigned char b : bytes) {
        line.push_back(0);
        for (int bit = 0; bit < 8; ++bit)
            line.push_back((b >> bit) & 1);
        line.push_back(1);
    }
    for (int i = 0; i < 4; ++i)
        line.push_back(1);

    const double ts = 1.0 / sentBaud, tr = 1.0 / readBaud;
    auto level = [&](double t) {
        const long i = long(t / ts);
        return i < 0 || size_t(i) >= line.size() ? 1 : line[size_t(i)];
    };
    std::string out;
    size_t j = 1;
    for (;;) {
        while (j < line.size() && !(line[j - 1] == 1 && line[j] == 0))
            ++j; // the next falling edge
        if (j >= line.size())
            break;
        const double start = double(j) * ts;
        unsigned char c = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (level(start + (bit + 1.5) * tr))
                c |= uint8_t(1u << bit);
        const double stop = start + 9.5 * tr;
        out += level(stop) ? char(c) : '\0';
        j = size_t(stop / ts) + 1;
    }
    makeInert(out);
    return out;
}

// Bytes of live heap allocations. Under AddressSanitizer its own figure,
// which leaves out the quarantine of freed blocks.
inline size_t heapInUse()
{
#ifdef FAULTTEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Resident set size in bytes, 0 if unknown.
inline size_t residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            size_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

} // namespace faulttest

#endif
