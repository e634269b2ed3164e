#include "lineframer.h"

#include <algorithm>
#include <climits>
#include <utility>

LineFramer::LineFramer(LineCallback onLine, int limit)
    : onLine(std::move(onLine)), maxPending(std::max(1, limit))
{
}

void LineFramer::feed(const char *data, size_t size)
{
    // QString counts in int; cutting the input changes nothing in the result.
    const size_t chunk = size_t(INT_MAX / 2);
    while (size > 0) {
        const int n = int(std::min(size, chunk));
        feedChunk(data, n);
        data += n;
        size -= size_t(n);
    }
}

void LineFramer::feedChunk(const char *data, int size)
{
    int scan = pendingText.size(); // the old text holds no line feed
    pendingText.append(QLatin1String(data, size));
    cost.copied += size;

    int start = 0; // where the current line begins
    for (;;) {
        const int lf = findLineFeed(scan);
        const int end = lf < 0 ? pendingText.size() : lf;
        // A CR before the LF belongs to the separator; a CR at the very end
        // may, once the next read brings an LF. Only the characters before
        // it count against the bound, so CR LF and LF cut a line alike.
        const bool crBefore = end > start && pendingText.at(end - 1) == QLatin1Char('\r');
        const int lineEnd = crBefore ? end - 1 : end;
        while (lineEnd - start > maxPending) {
            const int length = pieceLength(start);
            raise(start, length, 0);
            start += length;
        }
        if (lf < 0)
            break;
        raise(start, lineEnd - start, crBefore ? 2 : 1);
        start = lf + 1;
        scan = start;
    }
    if (start > 0) {
        cost.copied += pendingText.size() - start;
        pendingText.remove(0, start);
    }
}

int LineFramer::findLineFeed(int from)
{
    const int lf = pendingText.indexOf(QLatin1Char('\n'), from);
    cost.scanned += (lf < 0 ? pendingText.size() : lf + 1) - from;
    return lf;
}

int LineFramer::pieceLength(int start)
{
    // Backwards from the character just past the bound: a "$" there starts
    // the next piece, and a piece is never empty. Each character is looked
    // at by at most two cuts, so the cost stays linear.
    const QChar *text = pendingText.constData();
    for (int at = start + maxPending; at > start; --at) {
        ++cost.scanned;
        if (text[at] == QLatin1Char('$'))
            return at - start;
    }
    return maxPending;
}

void LineFramer::raise(int start, int length, int separatorLength)
{
    cost.copied += length;
    onLine(pendingText.mid(start, length), separatorLength);
}
