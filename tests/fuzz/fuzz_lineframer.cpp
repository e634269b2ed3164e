// Line framing over arbitrary reads. The input's first byte picks the
// bound, the next ones the sizes of the reads; the rest is the stream.
// Invariant: the lines raised, each followed by its separator, then the
// pending text, give back exactly the bytes received.
#include "lineframer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int limit = 1 + data[0] % 64;
    const uint8_t reads[3] = {data[1], data[2], data[3]};
    data += 4;
    size -= 4;

    std::string rebuilt;
    LineFramer framer([&](const QString &line, int separator) {
        if (line.contains(QLatin1Char('\n')) || line.size() > limit)
            std::abort();
        rebuilt += line.toLatin1().toStdString();
        if (separator == 1)
            rebuilt += "\n";
        else if (separator == 2)
            rebuilt += "\r\n";
        else if (separator != 0)
            std::abort();
    }, limit);

    size_t offset = 0;
    for (int i = 0; offset < size; ++i) {
        const size_t n = std::min<size_t>(size - offset, 1 + reads[i % 3] % 32);
        framer.feed(reinterpret_cast<const char *>(data) + offset, n);
        offset += n;
        if (framer.pending().size() > limit || framer.pending().contains(QLatin1Char('\n')))
            std::abort();
    }
    rebuilt += framer.pending().toLatin1().toStdString();
    if (rebuilt != std::string(reinterpret_cast<const char *>(data), size))
        std::abort();
    return 0;
}
