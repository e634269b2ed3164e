// The firmware file format and its line reader, without a window.
#include "firmware.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

// Hands out its data, then fails every further read as a broken disk would.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(const QByteArray &data) : m_data(data) { open(ReadOnly | Unbuffered); }
    bool isSequential() const override { return true; }
    int reads = 0;

protected:
    qint64 readData(char *out, qint64 max) override
    {
        ++reads;
        if (m_pos >= m_data.size())
            return -1;
        const qint64 n = qMin<qint64>(max, m_data.size() - m_pos);
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    int m_pos = 0;
};

QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Reads lines until the reader gives an empty one (or too many came).
QList<QByteArray> readAllLines(QIODevice *dev, int capacity = 256)
{
    QList<QByteArray> lines;
    QByteArray buffer(capacity, '\x7f');
    for (int guard = 0; guard < 100000; ++guard) {
        const int n = Firmware::readLine(dev, buffer.data(), capacity);
        if (n == 0)
            break;
        lines.append(QByteArray(buffer.constData(), n));
    }
    return lines;
}

} // namespace

class TstFirmwareFormat : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void offsetWrapsAround_data();
    void offsetWrapsAround();
    void keptFileReadsAsItsPlainLines();
    void splitsLines_data();
    void splitsLines();
    void longLineNeverOverrunsAndLosesNothing();
    void scanLines_data();
    void scanLines();
    void zeroByteKeepsFullLength();
    void readErrorEndsLineWithoutLooping();
    void noDeviceGivesEmptyLine();
    void makefirmwareToolUsesSameOffset();
};

void TstFirmwareFormat::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("@L0001 0A1B2C3D\n@L0002 FFEE\n");
    QTest::newRow("every byte value") << allBytes();
    QTest::newRow("zero bytes") << QByteArray("ab\0cd\0\n", 7);
}

void TstFirmwareFormat::roundTrip()
{
    QFETCH(QByteArray, plain);
    const QByteArray stored = Firmware::encode(plain);
    QCOMPARE(stored.size(), plain.size());
    QCOMPARE(Firmware::decode(stored), plain);
    if (!plain.isEmpty())
        QVERIFY(stored != plain); // the offset is not zero: the file really is scrambled
}

void TstFirmwareFormat::offsetWrapsAround_data()
{
    QTest::addColumn<int>("plain");
    QTest::addColumn<int>("stored");
    const int off = Firmware::ScrambleOffset;
    QTest::newRow("0") << 0 << off;
    QTest::newRow("line feed") << 10 << 10 + off;
    QTest::newRow("last before wrap") << 255 - off << 255;
    QTest::newRow("first to wrap") << 256 - off << 0;
    QTest::newRow("255") << 255 << off - 1;
}

void TstFirmwareFormat::offsetWrapsAround()
{
    QFETCH(int, plain);
    QFETCH(int, stored);
    QCOMPARE(int(static_cast<unsigned char>(Firmware::encodeByte(char(plain)))), stored);
    QCOMPARE(int(static_cast<unsigned char>(Firmware::decodeByte(char(stored)))), plain);
}

// A firmware file as stored, scrambled once from the plain lines below and
// kept as it came out, so that neither side follows the program's offset:
// if that changed, every firmware file already made would decode wrong.
void TstFirmwareFormat::keptFileReadsAsItsPlainLines()
{
    QByteArray stored = QByteArray::fromHex("9aa68a8a8a8b7a8a9b8b9c8c9d8d9e64" // "@L0001 0A1B2C3D\n"
                                            "9aa68a8a8a8c7aa0a09f9f6764"       // "@L0002 FFEE\r\n"
                                            "000a435964"                       // A6 B0 E9 FF "\n": wraps to 00 0A 43 59
                                            "9aa69fa89e");                     // "@LEND", no line feed
    const QByteArrayList plain{"@L0001 0A1B2C3D\n", "@L0002 FFEE\r\n", "\xa6\xb0\xe9\xff\n", "@LEND"};
    QBuffer buf(&stored);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    QCOMPARE(readAllLines(&buf), plain);
    QCOMPARE(Firmware::decode(stored), plain.join());
}

void TstFirmwareFormat::splitsLines_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    QTest::newRow("three lines") << QByteArray("one\ntwo\nthree\n") << L{"one\n", "two\n", "three\n"};
    QTest::newRow("last without line feed") << QByteArray("one\ntwo") << L{"one\n", "two"};
    QTest::newRow("empty lines") << QByteArray("\n\nx\n") << L{"\n", "\n", "x\n"};
    QTest::newRow("carriage return kept") << QByteArray("a\r\nb\r") << L{"a\r\n", "b\r"};
    QTest::newRow("empty file") << QByteArray() << L{};
    QTest::newRow("254 bytes and line feed")
        << QByteArray(254, 'x') + '\n' + "y" << L{QByteArray(254, 'x') + '\n', "y"};
    QTest::newRow("255 bytes, no line feed") << QByteArray(255, 'z') << L{QByteArray(255, 'z')};
}

void TstFirmwareFormat::splitsLines()
{
    QFETCH(QByteArray, plain);
    QFETCH(QList<QByteArray>, lines);
    QByteArray stored = Firmware::encode(plain);
    QBuffer buf(&stored);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    QCOMPARE(readAllLines(&buf), lines);
    // At the end the reader keeps giving an empty, terminated line.
    char line[4] = {'a', 'b', 'c', 'd'};
    QCOMPARE(Firmware::readLine(&buf, line, 4), 0);
    QCOMPARE(line[0], '\0');
}

void TstFirmwareFormat::longLineNeverOverrunsAndLosesNothing()
{
    QByteArray plain;
    for (int i = 0; i < 10000; ++i)
        plain.append(char('a' + i % 26));
    plain.append("\nnext\n");
    QByteArray stored = Firmware::encode(plain);

    // The reader fills at most capacity - 1 bytes and its zero; guard bytes
    // behind the buffer stay untouched.
    QBuffer buf(&stored);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    QByteArray area(256 + 16, '\x7f');
    QByteArray joined;
    int pieces = 0;
    for (;;) {
        const int n = Firmware::readLine(&buf, area.data(), 256);
        QVERIFY(n <= 255);
        QCOMPARE(area.at(n), '\0');
        QCOMPARE(area.mid(256), QByteArray(16, '\x7f'));
        if (n == 0)
            break;
        joined.append(area.constData(), n);
        ++pieces;
    }
    QCOMPARE(joined, plain); // every byte, in order
    QCOMPARE(pieces, 10001 / 255 + 1 + 1); // 40 pieces of the long line, then "next\n"

    // The scan that the upload runs first refuses such a file.
    QVERIFY(buf.seek(0));
    QCOMPARE(int(Firmware::scanLines(&buf)), int(Firmware::Scan::LineTooLong));
}

void TstFirmwareFormat::scanLines_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<bool>("fits");
    QTest::newRow("short lines") << QByteArray("a\nb\nc") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("254 and line feed") << QByteArray(254, 'x') + '\n' << true;
    QTest::newRow("255 and line feed") << QByteArray(255, 'x') + '\n' << false;
    QTest::newRow("255, last, no line feed") << QByteArray("a\n") + QByteArray(255, 'x') << true;
    QTest::newRow("256, last, no line feed") << QByteArray("a\n") + QByteArray(256, 'x') << false;
    QTest::newRow("long line across read chunks") << QByteArray(16380, 'y') + "\n" + QByteArray(300, 'x') << false;
    QTest::newRow("many short lines across chunks") << QByteArray("0123456789\n").repeated(5000) << true;
}

void TstFirmwareFormat::scanLines()
{
    QFETCH(QByteArray, plain);
    QFETCH(bool, fits);
    QByteArray stored = Firmware::encode(plain);
    QBuffer buf(&stored);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    // A file that reads well and does not fit has an overlong line, which
    // the upload tells apart from a file it cannot read.
    QCOMPARE(int(Firmware::scanLines(&buf)), int(fits ? Firmware::Scan::Fits : Firmware::Scan::LineTooLong));

    // Read whole, the same; the copy the upload sends from holds every byte
    // as stored, and a bound on the bytes is a fault of its own.
    QVERIFY(buf.seek(0));
    QByteArray kept;
    QCOMPARE(int(Firmware::readWhole(&buf, &kept)), int(fits ? Firmware::Scan::Fits : Firmware::Scan::LineTooLong));
    if (!fits || stored.isEmpty())
        return;
    QCOMPARE(kept, stored);
    QVERIFY(buf.seek(0));
    QCOMPARE(int(Firmware::readWhole(&buf, &kept, Firmware::MaxLineBytes, stored.size())), int(Firmware::Scan::Fits));
    QVERIFY(buf.seek(0));
    QCOMPARE(int(Firmware::readWhole(&buf, &kept, Firmware::MaxLineBytes, stored.size() - 1)),
             int(Firmware::Scan::TooLarge));
}

void TstFirmwareFormat::zeroByteKeepsFullLength()
{
    QByteArray stored = Firmware::encode(QByteArray("ab\0cd\n", 6));
    QBuffer buf(&stored);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    char line[256];
    QCOMPARE(Firmware::readLine(&buf, line, 256), 6);
    QCOMPARE(QByteArray(line, 7), QByteArray("ab\0cd\n\0", 7));
    QCOMPARE(std::strlen(line), size_t(2)); // the text that goes out ends at the zero
}

void TstFirmwareFormat::readErrorEndsLineWithoutLooping()
{
    FailingDevice dev(Firmware::encode("first\nsec"));
    char line[256];
    QCOMPARE(Firmware::readLine(&dev, line, 256), 6);
    QCOMPARE(QByteArray(line), QByteArray("first\n"));
    // The read after "sec" fails: the line ends there, as at the end of a file.
    QCOMPARE(Firmware::readLine(&dev, line, 256), 3);
    QCOMPARE(QByteArray(line), QByteArray("sec"));
    const int readsBefore = dev.reads;
    QCOMPARE(Firmware::readLine(&dev, line, 256), 0);
    QCOMPARE(line[0], '\0');
    QCOMPARE(dev.reads, readsBefore + 1); // one failed read, no retrying

    FailingDevice scanned(Firmware::encode("a\nb\n"));
    QCOMPARE(int(Firmware::scanLines(&scanned)), int(Firmware::Scan::ReadFailed));
}

void TstFirmwareFormat::noDeviceGivesEmptyLine()
{
    char line[8] = "xxxxxxx";
    QCOMPARE(Firmware::readLine(nullptr, line, 8), 0);
    QCOMPARE(line[0], '\0');
    QCOMPARE(int(Firmware::scanLines(nullptr)), int(Firmware::Scan::ReadFailed));
}

void TstFirmwareFormat::makefirmwareToolUsesSameOffset()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray plain = "@L0001 0A1B\r\n" + allBytes() + "\nlast";
    QFile in(dir.filePath("plain.txt"));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(plain);
    in.close();

    QProcess tool;
    tool.start(QStringLiteral(MAKEFIRMWARE_PATH),
               {dir.filePath("plain.txt"), dir.filePath("firmware.bin")});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);

    QFile out(dir.filePath("firmware.bin"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray stored = out.readAll();
    QCOMPARE(stored, Firmware::encode(plain));

    // Missing arguments or an unreadable input give a failure code.
    tool.start(QStringLiteral(MAKEFIRMWARE_PATH), {dir.filePath("missing.txt"), dir.filePath("x.bin")});
    QVERIFY(tool.waitForFinished(10000));
    QVERIFY(tool.exitCode() != 0);
    QVERIFY(!QFile::exists(dir.filePath("x.bin")));
}

QTEST_GUILESS_MAIN(TstFirmwareFormat)
#include "tst_firmwareformat.moc"
