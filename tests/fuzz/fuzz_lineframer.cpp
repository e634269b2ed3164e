// Line framing over arbitrary reads. The input's first byte picks the
// bound, the next ones the sizes of the reads; the rest is the stream.
// Oracle: a plain split of the whole stream at "\r\n" or "\n". Lines
// within the bound come out exactly as that split gives them; a longer one
// comes out as pieces, each the longest run of at most the bound that a
// "$" follows (the bound itself where none does), ended by a non-empty rest
// that carries its separator. So the lines raised, each followed by its
// separator, then the pending text, give back exactly the bytes received.
#include "lineframer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Line
{
    std::string text;
    int separator; // 2 for CR LF, 1 for LF, 0 for a piece cut at the bound

    bool operator==(const Line &o) const { return text == o.text && separator == o.separator; }
};

// Splits at LF, a CR right before it going with it; returns the text after
// the last separator.
std::string splitPlainly(const std::string &s, std::vector<Line> &lines)
{
    size_t start = 0;
    for (size_t lf = s.find('\n'); lf != std::string::npos; lf = s.find('\n', start)) {
        const bool cr = lf > start && s[lf - 1] == '\r';
        lines.push_back({s.substr(start, lf - start - (cr ? 1 : 0)), cr ? 2 : 1});
        start = lf + 1;
    }
    return s.substr(start);
}

// Cuts pieces off `text` while more than `limit` characters of it are
// known to belong to the line; returns the rest.
std::string cutPieces(std::string text, size_t known, size_t limit, std::vector<Line> &out)
{
    size_t pos = 0;
    while (known - pos > limit) {
        const size_t dollar = text.rfind('$', pos + limit);
        const size_t length = dollar != std::string::npos && dollar > pos ? dollar - pos : limit;
        out.push_back({text.substr(pos, length), 0});
        pos += length;
    }
    return text.substr(pos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int limit = 1 + data[0] % 64;
    const uint8_t reads[3] = {data[1], data[2], data[3]};
    data += 4;
    size -= 4;
    const std::string stream(reinterpret_cast<const char *>(data), size);

    std::vector<Line> raised;
    LineFramer framer([&](const QString &line, int separator) {
        raised.push_back({line.toLatin1().toStdString(), separator});
    }, limit);

    size_t offset = 0;
    for (int i = 0; offset < size; ++i) {
        const size_t n = std::min<size_t>(size - offset, 1 + reads[i % 3] % 32);
        framer.feed(stream.data() + offset, n);
        offset += n;
        const QString &pending = framer.pending();
        const bool bounded = pending.size() <= limit
            || (pending.size() == limit + 1 && pending.endsWith(QLatin1Char('\r')));
        if (!bounded || pending.contains(QLatin1Char('\n')))
            std::abort();
    }

    std::vector<Line> plain;
    const std::string plainPending = splitPlainly(stream, plain);
    std::vector<Line> expected;
    for (const Line &l : plain) {
        const std::string rest = cutPieces(l.text, l.text.size(), size_t(limit), expected);
        expected.push_back({rest, l.separator});
    }
    // A CR that ends the stream may still pair with an LF.
    const bool trailingCr = !plainPending.empty() && plainPending.back() == '\r';
    const std::string expectedPending =
        cutPieces(plainPending, plainPending.size() - (trailingCr ? 1 : 0), size_t(limit), expected);

    if (raised != expected || framer.pending().toLatin1().toStdString() != expectedPending)
        std::abort();
    return 0;
}
