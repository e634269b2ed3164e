#include "firmware.h"

#include <QFile>
#include <QIODevice>

namespace Firmware {

namespace {

FileFactory &fileFactory()
{
    static FileFactory factory;
    return factory;
}

} // namespace

QByteArray encode(const QByteArray &plain)
{
    QByteArray out(plain.size(), Qt::Uninitialized);
    for (int i = 0; i < plain.size(); ++i)
        out[i] = encodeByte(plain.at(i));
    return out;
}

QByteArray decode(const QByteArray &stored)
{
    QByteArray out(stored.size(), Qt::Uninitialized);
    for (int i = 0; i < stored.size(); ++i)
        out[i] = decodeByte(stored.at(i));
    return out;
}

int readLine(QIODevice *device, char *buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return 0;
    int i = 0;
    char byte;
    // getChar fails at the end of the data and on a read error alike; both
    // end the line, and the next call fails again at once instead of looping.
    while (device && i < capacity - 1 && device->getChar(&byte)) {
        const char decoded = decodeByte(byte);
        buffer[i++] = decoded;
        if (decoded == '\n')
            break;
    }
    buffer[i] = 0;
    return i;
}

namespace {

Scan read(QIODevice *device, QByteArray *stored, int maxLineBytes, qint64 maxBytes)
{
    if (!device)
        return Scan::ReadFailed;
    // A file says its size: one over the bound is refused before a byte
    // of it is read (that would take seconds, and as much memory). The
    // check while reading still catches one that grows meanwhile.
    if (stored && !device->isSequential() && device->size() - device->pos() > maxBytes)
        return Scan::TooLarge;
    qint64 lineBytes = 0;
    char chunk[16384];
    for (;;) {
        const qint64 n = device->read(chunk, sizeof chunk);
        if (n < 0)
            return Scan::ReadFailed;
        if (n == 0)
            return Scan::Fits;
        for (qint64 k = 0; k < n; ++k) {
            ++lineBytes;
            if (lineBytes > maxLineBytes)
                return Scan::LineTooLong;
            if (decodeByte(chunk[k]) == '\n')
                lineBytes = 0;
        }
        if (stored) {
            if (stored->size() + n > maxBytes)
                return Scan::TooLarge;
            stored->append(chunk, int(n));
        }
    }
}

} // namespace

Scan scanLines(QIODevice *device, int maxLineBytes)
{
    return read(device, nullptr, maxLineBytes, 0);
}

Scan readWhole(QIODevice *device, QByteArray *stored, int maxLineBytes, qint64 maxBytes)
{
    stored->clear();
    return read(device, stored, maxLineBytes, maxBytes);
}

QFile *newFile(const QString &path)
{
    if (fileFactory())
        return fileFactory()(path);
    return new QFile(path);
}

void setFileFactory(FileFactory factory)
{
    fileFactory() = std::move(factory);
}

} // namespace Firmware
