#ifndef FIRMWARE_H
#define FIRMWARE_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

class QFile;
class QIODevice;

// The firmware file format: every stored byte is the byte of the firmware
// text plus ScrambleOffset, modulo 256. Decoded, the text is a series of
// lines, each ending in a line feed (the last one may lack it), each at most
// MaxLineBytes bytes long, line feed included.
namespace Firmware {

constexpr unsigned char ScrambleOffset = 0x5A;
constexpr int MaxLineBytes = 255;

inline char encodeByte(char plain)
{
    return char((static_cast<unsigned char>(plain) + ScrambleOffset) & 0xFF);
}

inline char decodeByte(char stored)
{
    return char((static_cast<unsigned char>(stored) - ScrambleOffset) & 0xFF);
}

QByteArray encode(const QByteArray &plain);
QByteArray decode(const QByteArray &stored);

// Reads the next line from `device`, one byte per read call, decoding each
// byte into `buffer`. Stops after a decoded line feed, when a read yields no
// byte (end of data or a read error alike), or when `capacity - 1` bytes are
// stored, so the buffer is never overrun; what is left of an overlong line
// comes with the next call. The stored bytes are followed by a zero. Returns
// their count. A null device, or a capacity below 1, gives an empty line.
int readLine(QIODevice *device, char *buffer, int capacity);

// An upload keeps its whole file in memory while it is sent: far more than
// any firmware, and well within what a byte array and the progress
// dialog's count can hold.
constexpr qint64 MaxFileBytes = qint64(1) << 30;

// What reading a whole file found: the first fault, if any.
enum class Scan { Fits, LineTooLong, ReadFailed, TooLarge };

// Reads `device` to its end and tells whether every decoded line holds at
// most `maxLineBytes` bytes, or which fault stopped the reading first. A
// null device cannot be read.
Scan scanLines(QIODevice *device, int maxLineBytes = MaxLineBytes);

// The same, keeping what was read, as stored, in `stored`; more than
// `maxBytes` is a fault of its own, found before any reading where the
// device tells its size.
Scan readWhole(QIODevice *device, QByteArray *stored, int maxLineBytes = MaxLineBytes,
               qint64 maxBytes = MaxFileBytes);

// The file object an upload reads its firmware from, not yet opened.
QFile *newFile(const QString &path);
// Test seam: makes newFile create its file objects through `factory` (an
// empty function restores plain files). The program never calls this.
using FileFactory = std::function<QFile *(const QString &path)>;
void setFileFactory(FileFactory factory);

} // namespace Firmware

#endif
