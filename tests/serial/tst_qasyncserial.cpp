// QAsyncSerial against real pseudo-terminals: lines out, Latin-1 text in,
// errors as flags.
#include "qasyncserial.h"
#include "pty.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const int patienceMs = 10000;


// True when no one holds the slave open any more.
bool slaveClosed(const PtyPair &pty)
{
    pollfd p{pty.masterFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

// The backlog at which the link stops reading (its class comment), and the
// most one further read of 512 bytes can add to it.
const int heldBack = 1024;
const int oneRead = 512;

// Writes many short lines to the device side from a thread of its own: once
// the link stops reading, the pseudo-terminal's buffer fills and the writer
// waits, as a sender held back by flow control would.
class Flood
{
public:
    Flood(const PtyPair &pty, int count)
    {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            lines << QString("$GPGGA,%1,4807.038,N,01131.000,E").arg(i, 6, 10, QLatin1Char('0'));
            bytes += lines.last().toStdString() + (i % 2 ? "\r\n" : "\n");
        }
        writer = std::thread([this, fd = pty.masterFd(), bytes] {
            size_t done = 0;
            while (done < bytes.size() && !stop) {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += size_t(n);
                } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    pollfd p{fd, POLLOUT, 0};
                    ::poll(&p, 1, 10);
                } else {
                    return;
                }
            }
            finished = done == bytes.size();
        });
    }
    ~Flood()
    {
        stop = true;
        writer.join();
    }
    bool allWritten() const { return finished; }

    QStringList lines;

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::thread writer;
};

// Waits, without processing this thread's events, until the count of lines
// raised has stopped growing; returns it.
int settledCount(const std::atomic<int> &raised)
{
    QElapsedTimer waited, still;
    waited.start();
    still.start();
    int last = -1;
    while (waited.elapsed() < patienceMs) {
        std::this_thread::sleep_for(50ms);
        const int now = raised;
        if (now != last) {
            last = now;
            still.restart();
        } else if (now > 0 && still.elapsed() >= 300) {
            break;
        }
    }
    return last;
}

} // namespace

// Collects lines on the thread it lives in (automatic connection).
class LineSink : public QObject
{
    Q_OBJECT
public:
    void onLine(const QString &line)
    {
        QMutexLocker l(&mutex);
        lines << line;
        if (QThread::currentThread() != thread())
            wrongThread = true;
    }
    QStringList received()
    {
        QMutexLocker l(&mutex);
        return lines;
    }
    int count() { return received().size(); }

    QMutex mutex;
    QStringList lines;
    bool wrongThread = false;
};

class TestQAsyncSerial : public QObject
{
    Q_OBJECT

private slots:
    void lineSettings_data();
    void lineSettings();
    void linesReachTheWindowThread();
    void receivedBytesAreLatin1();
    void writeMapsCharactersToBytes_data();
    void writeMapsCharactersToBytes();
    void openOfMissingPortReturnsWithError();
    void closeNeverOpenedKeepsNoError();
    void closeAfterIoErrorReturnsNormally();
    void textBeforeCloseIsNotJoinedToTextAfterOpen();
    void linesReachAReceiverOnAnotherThreadInOrder();
    void megabytesWithoutLineFeedArriveBounded();
    void destroyingAnOpenLinkClosesThePort();
    void floodWaitsForTheOwningThread();
    void closeWhileHeldBackReturnsPromptly();
    void destroyingWhileHeldBackIsClean();
};

void TestQAsyncSerial::lineSettings_data()
{
    QTest::addColumn<uint>("baud");
    QTest::newRow("4800") << 4800u;
    QTest::newRow("115200") << 115200u;
}

void TestQAsyncSerial::lineSettings()
{
    QFETCH(uint, baud);
    PtyPair pty;
    QAsyncSerial link(QString::fromStdString(pty.slavePath()), baud);
    QVERIFY(link.isOpen());
    QVERIFY(!link.hasError());
    const termios t = pty.attributes();
    QCOMPARE(pty.speed(), baud);
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

void TestQAsyncSerial::linesReachTheWindowThread()
{
    PtyPair pty;
    QAsyncSerial link;
    LineSink sink;
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    link.open(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(link.isOpen());

    // A CR that ends one read and the LF that begins the next are one
    // separator.
    QVERIFY(pty.write("#Ver:1.0\r"));
    // Latched: QTRY evaluates its condition once more after it held, and a
    // reading taken through a second handle may fail at that moment.
    bool taken = false;
    QTRY_VERIFY_WITH_TIMEOUT(taken = taken || pty.slaveInputQueued() == 0, patienceMs);
    QVERIFY(pty.write("\n\n#mem:1,2\n"));
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), 3, patienceMs);
    QCOMPARE(sink.received(), (QStringList{"#Ver:1.0", "", "#mem:1,2"}));
    QVERIFY(!sink.wrongThread);
    link.close();
    QVERIFY(!link.hasError());
}

void TestQAsyncSerial::receivedBytesAreLatin1()
{
    PtyPair pty;
    QAsyncSerial link;
    LineSink sink;
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    link.open(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(pty.write(std::string("a\0\xe9\xff\n", 5)));
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), 1, patienceMs);
    const QString expected = QString(QChar(u'a')) + QChar(0) + QChar(0xe9) + QChar(0xff);
    QCOMPARE(sink.received().at(0), expected);
}

void TestQAsyncSerial::writeMapsCharactersToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("command") << "#ver\n" << QByteArray("\x23\x76\x65\x72\x0a");
    QTest::newRow("zero") << QString(QChar(0)) << QByteArray(1, '\0');
    QTest::newRow("e acute") << QString(QChar(0xe9)) << QByteArray("\xe9");
    QTest::newRow("above U+00FF") << (QString("a") + QChar(0x20ac) + "b") << QByteArray("a\x3f" "b");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestQAsyncSerial::writeMapsCharactersToBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    PtyPair pty;
    QAsyncSerial link(QString::fromStdString(pty.slavePath()), 4800);
    link.write(text);
    link.write("|"); // marks the end
    const std::string got = pty.readExactly(size_t(bytes.size()) + 1, std::chrono::milliseconds(patienceMs));
    QCOMPARE(QByteArray(got.data(), int(got.size())), bytes + "|");
    QVERIFY(!link.hasError());
}

void TestQAsyncSerial::openOfMissingPortReturnsWithError()
{
    QAsyncSerial link;
    link.open("/dev/korvane-no-such-port", 4800);
    QVERIFY(!link.isOpen());
    QVERIFY(link.hasError());
    link.close();
    QVERIFY(link.hasError());

    QAsyncSerial constructed("/dev/korvane-no-such-port", 4800);
    QVERIFY(!constructed.isOpen());
    QVERIFY(constructed.hasError());

    // The same object opens a real port afterwards and delivers lines.
    PtyPair pty;
    LineSink sink;
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    link.open(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(link.isOpen());
    QVERIFY(!link.hasError());
    QVERIFY(pty.write("ok\n"));
    QTRY_COMPARE_WITH_TIMEOUT(sink.received(), QStringList{"ok"}, patienceMs);
}

void TestQAsyncSerial::closeNeverOpenedKeepsNoError()
{
    QAsyncSerial link;
    link.close();
    QVERIFY(!link.isOpen());
    QVERIFY(!link.hasError());
}

void TestQAsyncSerial::closeAfterIoErrorReturnsNormally()
{
    QAsyncSerial link;
    LineSink sink;
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    {
        PtyPair gone;
        link.open(QString::fromStdString(gone.slavePath()), 4800);
        gone.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(link.hasError(), patienceMs);
        QVERIFY(link.isOpen());
        link.close(); // "Error while closing the device" stays inside
        QVERIFY(!link.isOpen());
        QVERIFY(link.hasError());
    }

    // The window reopens by itself: the port works again both ways.
    PtyPair pty;
    link.open(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(link.isOpen());
    QVERIFY(!link.hasError());
    link.write("#ver\n");
    QCOMPARE(pty.readExactly(5, std::chrono::milliseconds(patienceMs)), std::string("#ver\n"));
    QVERIFY(pty.write("#Ver:2\n"));
    QTRY_COMPARE_WITH_TIMEOUT(sink.received(), QStringList{"#Ver:2"}, patienceMs);
}

void TestQAsyncSerial::textBeforeCloseIsNotJoinedToTextAfterOpen()
{
    QAsyncSerial link;
    LineSink sink;
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    {
        PtyPair first;
        link.open(QString::fromStdString(first.slavePath()), 4800);
        // One write, one read: "part" waits as pending text once "one" is out.
        QVERIFY(first.write("one\npart"));
        QTRY_COMPARE_WITH_TIMEOUT(sink.count(), 1, patienceMs);
        link.close();
    }
    PtyPair second;
    link.open(QString::fromStdString(second.slavePath()), 4800);
    QVERIFY(second.write("rest\n"));
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), 2, patienceMs);
    QCOMPARE(sink.received(), (QStringList{"one", "rest"}));
}

void TestQAsyncSerial::linesReachAReceiverOnAnotherThreadInOrder()
{
    QThread worker;
    LineSink sink;
    sink.moveToThread(&worker);
    worker.start();

    PtyPair pty;
    QAsyncSerial link;
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    link.open(QString::fromStdString(pty.slavePath()), 115200);

    QStringList sent;
    std::string bytes;
    for (int i = 0; i < 500; ++i) {
        sent << QString("$GPRMC,%1").arg(i);
        bytes += sent.last().toStdString() + (i % 2 ? "\r\n" : "\n");
    }
    QVERIFY(pty.write(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), sent.size(), patienceMs);
    QCOMPARE(sink.received(), sent);
    QVERIFY(!sink.wrongThread);

    link.close();
    worker.quit();
    QVERIFY(worker.wait(patienceMs));
}

void TestQAsyncSerial::megabytesWithoutLineFeedArriveBounded()
{
    PtyPair pty;
    QAsyncSerial link;
    qint64 chars = 0;
    int pieces = 0;
    bool allZ = true;
    QString last;
    connect(&link, &QAsyncSerial::lineReceived, this, [&](const QString &line) {
        ++pieces;
        chars += line.size();
        allZ = allZ && line.count(QLatin1Char('z')) == line.size();
        last = line;
    });
    link.open(QString::fromStdString(pty.slavePath()), 115200);

    const size_t total = 4 * 1024 * 1024;
    const std::string chunk(64 * 1024, 'z');
    for (size_t sent = 0; sent < total; sent += chunk.size())
        QVERIFY(pty.write(chunk));
    QVERIFY(pty.write("\n"));
    // The pending text is cut at its bound and raised in order, nothing lost:
    // pieces of 64 KiB, the last one ended by the final line feed.
    QTRY_COMPARE_WITH_TIMEOUT(chars, qint64(total), patienceMs);
    QCOMPARE(pieces, int(total / chunk.size()));
    QVERIFY(allZ);
    QCOMPARE(last.size(), int(chunk.size()));
    QVERIFY(!link.hasError());
}

void TestQAsyncSerial::destroyingAnOpenLinkClosesThePort()
{
    PtyPair pty;
    auto *link = new QAsyncSerial(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(link->isOpen());
    QVERIFY(!slaveClosed(pty));
    delete link;
    QVERIFY(slaveClosed(pty));
}

void TestQAsyncSerial::floodWaitsForTheOwningThread()
{
    PtyPair pty;
    QAsyncSerial link;
    LineSink sink;
    std::atomic<int> raised{0};
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    connect(&link, &QAsyncSerial::lineReceived, this, [&] { ++raised; }, Qt::DirectConnection);
    link.open(QString::fromStdString(pty.slavePath()), 115200);

    Flood flood(pty, 50000);
    // This thread takes nothing, so the link stops reading near its bound;
    // the rest waits in the pseudo-terminal and holds the writer back.
    const int held = settledCount(raised);
    QVERIFY2(held > heldBack && held <= heldBack + oneRead, qPrintable(QString::number(held)));
    QCOMPARE(sink.count(), 0);
    QVERIFY(!flood.allWritten());

    // Taking the lines lets the link read on: every line arrives, in order.
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), flood.lines.size(), 4 * patienceMs);
    QCOMPARE(sink.received(), flood.lines);
    QCOMPARE(raised.load(), flood.lines.size());
    QVERIFY(flood.allWritten());
    QVERIFY(!link.hasError());
}

void TestQAsyncSerial::closeWhileHeldBackReturnsPromptly()
{
    QAsyncSerial link;
    LineSink sink;
    std::atomic<int> raised{0};
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    connect(&link, &QAsyncSerial::lineReceived, this, [&] { ++raised; }, Qt::DirectConnection);
    QStringList firstLines;
    int held = 0;
    {
        PtyPair pty;
        link.open(QString::fromStdString(pty.slavePath()), 115200);
        Flood flood(pty, 50000);
        held = settledCount(raised);
        QVERIFY(held > heldBack && held <= heldBack + oneRead);

        QElapsedTimer closing;
        closing.start();
        link.close();
        QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(!link.isOpen());
        QVERIFY(!link.hasError());
        // The released handler may finish a read or two before close() takes
        // the handler away; nothing after close() has returned.
        held = raised;
        firstLines = flood.lines.mid(0, held);
    }
    // What was raised before the close still arrives, in order, and only that.
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), held, patienceMs);
    QTest::qWait(100);
    QCOMPARE(raised.load(), held);
    QCOMPARE(sink.received(), firstLines);

    // The next opening holds back again.
    PtyPair pty;
    link.open(QString::fromStdString(pty.slavePath()), 115200);
    QVERIFY(link.isOpen());
    Flood flood(pty, 50000);
    const int again = settledCount(raised) - held;
    QVERIFY2(again > heldBack && again <= heldBack + oneRead, qPrintable(QString::number(again)));
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), held + flood.lines.size(), 4 * patienceMs);
    QCOMPARE(sink.received().mid(held), flood.lines);
}

void TestQAsyncSerial::destroyingWhileHeldBackIsClean()
{
    PtyPair pty;
    LineSink sink;
    std::atomic<int> raised{0};
    auto *link = new QAsyncSerial(QString::fromStdString(pty.slavePath()), 115200);
    connect(link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    connect(link, &QAsyncSerial::lineReceived, this, [&] { ++raised; }, Qt::DirectConnection);
    Flood flood(pty, 50000);
    const int held = settledCount(raised);
    QVERIFY(held > heldBack && held <= heldBack + oneRead);

    QElapsedTimer destroying;
    destroying.start();
    delete link;
    QVERIFY2(destroying.elapsed() < 2000, qPrintable(QString::number(destroying.elapsed())));
    QVERIFY(slaveClosed(pty));
    const int raisedBefore = raised;
    // The lines already queued to the receiver still arrive; the link's own
    // bookkeeping calls went with it.
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), raisedBefore, patienceMs);
    QTest::qWait(100);
    QCOMPARE(sink.received(), flood.lines.mid(0, raisedBefore));
}

QTEST_GUILESS_MAIN(TestQAsyncSerial)
#include "tst_qasyncserial.moc"
