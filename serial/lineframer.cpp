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
    pendingText.append(QString::fromLatin1(data, size));

    int start = 0; // where the current line begins
    for (;;) {
        const int lf = pendingText.indexOf(QLatin1Char('\n'), scan);
        const int end = lf < 0 ? pendingText.size() : lf;
        while (end - start > maxPending) {
            onLine(pendingText.mid(start, maxPending), 0);
            start += maxPending;
        }
        if (lf < 0)
            break;
        int lineEnd = lf;
        int separator = 1;
        if (lineEnd > start && pendingText.at(lineEnd - 1) == QLatin1Char('\r')) {
            --lineEnd;
            separator = 2;
        }
        onLine(pendingText.mid(start, lineEnd - start), separator);
        start = lf + 1;
        scan = start;
    }
    if (start > 0)
        pendingText.remove(0, start);
}
