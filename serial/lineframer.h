#ifndef LINEFRAMER_H
#define LINEFRAMER_H

#include <QString>

#include <cstddef>
#include <functional>

// Cuts received bytes (Latin-1, one character per byte) into lines exactly
// as splitting at "\r\n|\n" would: CR LF is one separator even when the two
// bytes arrive in different reads, any other LF is a separator of its own, a
// lone CR stays in the line, and empty lines are kept.
//
// Receiving costs linear time in the bytes received: each feed scans only
// its own new bytes for a line feed and drops the consumed text once, and a
// cut looks back for a "$" only within the piece it cuts.
//
// The pending text is bounded: a line that grows past `limit` characters
// without a line feed is raised in pieces, each with separator length 0, so
// nothing is lost or reordered. Each piece is the longest run of at most
// `limit` characters that a "$" follows, so the text after a piece's last
// "$" goes on with the next piece: a data line holds NMEA sentences, each
// beginning with "$", and every one of them reaches the sentence rules
// whole unless it alone is longer than the bound. When no run of 1 to
// `limit` characters is followed by a "$", the piece is `limit` characters.
// A line of exactly `limit` characters comes out whole whether CR LF or LF
// ends it, so at most `limit` characters wait between feeds, and a CR after
// them that the next read may pair with an LF. Every line raised followed
// by its separator (0, 1 or 2 characters), then the pending text, gives
// back exactly the bytes received.
class LineFramer
{
public:
    // A raised line and the length of the separator that followed it in the
    // input: 1 for LF, 2 for CR LF, 0 for a piece cut at the bound.
    using LineCallback = std::function<void(const QString &line, int separatorLength)>;

    static const int defaultLimit = 64 * 1024;

    // Characters scanned for a line feed or a "$", and copied (taken in,
    // raised, or moved to the front), since construction: what tests
    // measure the cost by.
    struct Work
    {
        qint64 scanned = 0;
        qint64 copied = 0;
    };

    explicit LineFramer(LineCallback onLine, int limit = defaultLimit);

    void feed(const char *data, size_t size);
    // The text after the last separator; a null string after clear().
    const QString &pending() const { return pendingText; }
    void clear() { pendingText = QString(); }
    int limit() const { return maxPending; }
    const Work &work() const { return cost; }

private:
    void feedChunk(const char *data, int size);
    int findLineFeed(int from);
    // The length of the piece to cut at `start`, where more than `limit`
    // characters of the line are known.
    int pieceLength(int start);
    void raise(int start, int length, int separatorLength);

    LineCallback onLine;
    int maxPending;
    QString pendingText;
    Work cost;
};

#endif
