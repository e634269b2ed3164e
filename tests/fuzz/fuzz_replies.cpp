// The reply classifier over arbitrary lines. The input's first byte gives
// the downloading flag (its lowest bit); the rest is the line, one
// character per byte as the serial link delivers it. Oracle: every row's
// test worked out again on the bytes, with the logger's texts spelled out
// here; the classifier must name the first row whose test holds, or none.
#include "protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool begins(const std::string &line, const std::string &prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

// No Latin-1 character outside ASCII folds to an ASCII letter, so ASCII
// lower case is enough to compare in any case.
bool holdsInAnyCase(const std::string &line, const std::string &lowerText)
{
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return lower.find(lowerText) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool downloading = data[0] & 1;
    const std::string line(reinterpret_cast<const char *>(data) + 1, size - 1);

    const bool holds[] = {
        false, // row 0 stands for none
        begins(line, "#Ver:"),
        begins(line, "#mem:"),
        holdsInAnyCase(line, "#downcomplete"),
        begins(line, "#connect"),
        downloading,
        begins(line, "#download"),
        begins(line, "#StartErase"),
        begins(line, "#erasecomplete"),
        begins(line, "@lok"),
        begins(line, "@lerror"),
        begins(line, "@LReady"),
        begins(line, "@lcomplete"),
    };
    const int rows = int(sizeof holds / sizeof holds[0]);
    int expected = 0;
    for (int row = 1; row < rows && expected == 0; ++row)
        if (holds[row])
            expected = row;

    const int got = int(protocol::classifyReply(
        QString::fromLatin1(line.data(), int(line.size())), downloading));
    if (got < 0 || got >= rows || got != expected)
        std::abort();
    return 0;
}
