#include "protocol.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace protocol {

namespace {

// A free figure as a whole number of KB. A figure that is no finite
// number, or lies beyond int, reads as 0 like any other bad figure.
int truncatedKB(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= double(std::numeric_limits<int>::min()) - 1.0
        || value >= double(std::numeric_limits<int>::max()) + 1.0)
        return 0;
    return int(value); // truncates toward zero
}

enum class Test { Begins, HoldsInAnyCase, Downloading };

struct Row
{
    Reply reply;
    Test test;
    QLatin1String text;
};

// The dispatch in the order it is tried. "#downcomplete" comes before the
// data, so the end of a download is seen inside the data; the data comes
// before "#download", so a data line that begins with it stays data.
constexpr Row rows[] = {
    {Reply::Version, Test::Begins, VersionReply},
    {Reply::Memory, Test::Begins, MemoryReply},
    {Reply::DownComplete, Test::HoldsInAnyCase, DownCompleteReply},
    {Reply::Connect, Test::Begins, ConnectReply},
    {Reply::Data, Test::Downloading, QLatin1String()},
    {Reply::Download, Test::Begins, DownloadReply},
    {Reply::StartErase, Test::Begins, StartEraseReply},
    {Reply::EraseComplete, Test::Begins, EraseCompleteReply},
    {Reply::LineOk, Test::Begins, LineOkReply},
    {Reply::LineError, Test::Begins, LineErrorReply},
    {Reply::LineReady, Test::Begins, LineReadyReply},
    {Reply::UploadComplete, Test::Begins, UploadCompleteReply},
};

bool holds(const Row &row, const QString &line, bool downloading)
{
    switch (row.test) {
    case Test::Begins:
        return line.startsWith(row.text, Qt::CaseSensitive);
    case Test::HoldsInAnyCase:
        return line.contains(row.text, Qt::CaseInsensitive);
    case Test::Downloading:
        return downloading;
    }
    return false;
}

} // namespace

Reply classifyReply(const QString &line, bool downloading)
{
    for (const Row &row : rows)
        if (holds(row, line, downloading))
            return row.reply;
    return Reply::None;
}

int estimateBytes(const QString &downloadLine, int freeKB, int totalKB)
{
    const qint64 margin = 20 * 1024; // added to either reading
    qint64 estimate;
    if (freeKB == 0 && totalKB > 0) {
        estimate = qint64(totalKB) * 1024 + margin; // the memory is full
    } else {
        QString count = downloadLine;
        count.remove(DownloadReply);
        estimate = qint64(count.toInt(nullptr, 16)) * 255 + margin;
    }
    if (estimate > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (estimate < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(estimate);
}

MemoryFigures readMemory(const QString &memLine)
{
    const QStringList words = memLine.mid(MemoryReply.size()).split(QLatin1Char(' '));
    MemoryFigures figures;

    QString freeText = words.value(0);
    freeText.remove(QStringLiteral("KB"), Qt::CaseSensitive);
    figures.freeKB = truncatedKB(freeText);
    figures.freeText = QString::number(figures.freeKB);

    figures.totalText = words.value(2);
    figures.totalText.remove(QStringLiteral("KB"), Qt::CaseSensitive);
    figures.totalKB = figures.totalText.toInt();
    return figures;
}

} // namespace protocol
