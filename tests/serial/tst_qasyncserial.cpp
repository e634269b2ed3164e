// QAsyncSerial against real pseudo-terminals: lines out, Latin-1 text in,
// errors as flags.
#include "closingseam.h"
#include "lineframer.h"
#include "openingseam.h"
#include "qasyncserial.h"
#include "pty.h"
#include "waituntil.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Only a hung test waits this long; every wait ends as soon as its
// condition holds.
const int patienceMs = 30000;
const std::chrono::milliseconds patience(patienceMs);


// True when no one holds the slave open any more.
bool slaveClosed(const PtyPair &pty)
{
    pollfd p{pty.masterFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

// The backlog at which the link stops reading (its class comment), in lines
// and in characters, and the most one further read of 512 bytes can add to
// it: 512 lines, or one line of the framer's longest.
const int heldBack = 1024;
const qint64 heldBackChars = 256 * 1024;
const int oneRead = 512;
const int longestLine = LineFramer::defaultLimit;

// Writes many short lines to the device side from a thread of its own: once
// the link stops reading, the pseudo-terminal's buffer fills and the writer
// waits (a pseudo-terminal holds its writer back; a real port without flow
// control would drop what its driver has no room for).
class Flood
{
public:
    // `count` numbered sentences.
    Flood(const PtyPair &pty, int count) : Flood(pty, sentences(count)) {}
    // The lines given, ended by LF and CR LF in turn.
    Flood(const PtyPair &pty, const QStringList &sent) : lines(sent)
    {
        std::string bytes;
        for (int i = 0; i < lines.size(); ++i)
            bytes.append(lines.at(i).toLatin1().toStdString()).append(separator(i));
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
        if (writer.joinable())
            writer.join();
    }
    static const char *separator(int line) { return line % 2 ? "\r\n" : "\n"; }
    static QStringList sentences(int count)
    {
        QStringList out;
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out << QString::asprintf("$GPGGA,%06d,4807.038,N,01131.000,E", i);
        return out;
    }

    // While the link still holds the flood back.
    bool allWritten() const { return finished; }
    // Once every line has been received: the writer is done or about to be.
    bool wroteAll()
    {
        writer.join();
        return finished;
    }

    QStringList lines;

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::thread writer;
};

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

// A link and what it raises: every line queued to the sink on this
// thread, and counted as it is raised on the I/O thread. The link goes
// first, so nothing is raised to a sink or counter that has gone.
struct Watched
{
    // Opened on `device` at 115200 baud when one is given.
    explicit Watched(const PtyPair *device = nullptr) : link(new QAsyncSerial)
    {
        QObject::connect(link.get(), &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
        QObject::connect(
            link.get(), &QAsyncSerial::lineReceived, &sink,
            [this](const QString &line) {
                ++raised;
                raisedChars += line.size();
            },
            Qt::DirectConnection);
        if (device)
            link->open(QString::fromStdString(device->slavePath()), 115200);
    }

    // Waits, without taking a line on this thread, until the link holds
    // reads back, and returns the lines raised by then (-1 if it never
    // does), the `before` taken earlier included. Once more than heldBack
    // lines are raised, the read that crossed the bound has asked for the
    // hold; a write made after that runs on the I/O thread after that
    // read's handler, so once it has reached the device no further read
    // has started, and the count stays as it is until lines are taken.
    // That the write gets there at all shows that writes go on while reads
    // wait.
    int waitUntilHeld(PtyPair &pty, int before = 0)
    {
        if (!waitUntil([&] { return raised > before + heldBack; }))
            return -1;
        link->write("#probe\n");
        if (pty.readExactly(7, patience) != "#probe\n")
            return -1;
        return raised;
    }

    LineSink sink;
    std::atomic<int> raised{0};
    std::atomic<qint64> raisedChars{0};
    std::unique_ptr<QAsyncSerial> link;
};

// A link flooded with 50,000 lines on its pseudo-terminal, opened before
// the flood begins.
struct Flooded
{
    PtyPair pty;
    Watched w{&pty};
    Flood flood{pty, 50000};
};

// Held back near the bound: past it, by at most one read's lines.
bool nearTheBound(int held)
{
    return held > heldBack && held <= heldBack + oneRead;
}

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
    void reopenAfterFailure_data();
    void reopenAfterFailure();
    void textBeforeCloseIsNotJoinedToTextAfterOpen();
    void linesReachAReceiverOnAnotherThreadInOrder();
    void megabytesWithoutLineFeedArriveBounded();
    void destroyingAnOpenLinkClosesThePort();
    void floodWaitsForTheOwningThread();
    void longLinesWaitWithinTheCharacterBound();
    void writeWhileHeldBackReachesTheDevice();
    void openOnAnOpenLinkWhileHeldBack();
    void openOnAnOpenLinkWhoseLastReadHoldsAfterTheShutdown();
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
    pty.keepOwnSlaveHandle(); // its queue is read while the link holds it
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

void TestQAsyncSerial::reopenAfterFailure_data()
{
    QTest::addColumn<bool>("duringOpen");
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("unplugged while open, then close") << false << true;
    QTest::newRow("unplugged while open, then open") << false << false;
    QTest::newRow("lost while opening, then close") << true << true;
    QTest::newRow("lost while opening, then open") << true << false;
}

// However early the device went, the window sees a failed port, and the
// port works again once it is reopened.
void TestQAsyncSerial::reopenAfterFailure()
{
    QFETCH(bool, duringOpen);
    QFETCH(bool, closeFirst);
    QAsyncSerial link;
    LineSink sink;
    connect(&link, &QAsyncSerial::lineReceived, &sink, &LineSink::onLine);
    PtyPair pty;
    {
        PtyPair gone;
        if (duringOpen) {
            LoseDeviceWhileOpening seam(gone);
            link.open(QString::fromStdString(gone.slavePath()), 4800);
            QVERIFY(seam.ioThreadEnded);
        } else {
            link.open(QString::fromStdString(gone.slavePath()), 4800);
            QVERIFY(!link.hasError());
            gone.closeMaster();
            QTRY_VERIFY_WITH_TIMEOUT(link.hasError(), patienceMs);
        }
        QVERIFY(link.isOpen());
        QVERIFY(link.hasError());
        // "Error while closing the device" stays inside; opening straight
        // away closes first, and as that close fails, nothing opens.
        if (closeFirst)
            link.close();
        else
            link.open(QString::fromStdString(pty.slavePath()), 4800);
        QVERIFY(!link.isOpen());
        QVERIFY(link.hasError());
    }

    // The window reopens by itself: the port works again both ways.
    link.open(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(link.isOpen());
    QVERIFY(!link.hasError());
    link.write("#ver\n");
    QCOMPARE(pty.readExactly(5, patience), std::string("#ver\n"));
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
    // Pieces still queued at the end go with this, not to the dead locals.
    QObject pieceSink;
    connect(&link, &QAsyncSerial::lineReceived, &pieceSink, [&](const QString &line) {
        ++pieces;
        chars += line.size();
        allZ = allZ && line.count(QLatin1Char('z')) == line.size();
        last = line;
    });
    link.open(QString::fromStdString(pty.slavePath()), 115200);

    // From a thread of its own: the link holds back once a few pieces wait,
    // until this thread takes them.
    const int total = 4 * 1024 * 1024;
    Flood flood(pty, QStringList{QString(total, QChar('z'))});
    // The pending text is cut at its bound and raised in order, nothing lost:
    // pieces of 64 KiB, the last one ended by the final line feed.
    QTRY_COMPARE_WITH_TIMEOUT(chars, qint64(total), patienceMs);
    QCOMPARE(pieces, total / longestLine);
    QVERIFY(allZ);
    QCOMPARE(last.size(), longestLine);
    QVERIFY(flood.wroteAll());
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
    Flooded f;
    // This thread takes nothing, so the link stops reading near its bound;
    // the rest waits in the pseudo-terminal and holds the writer back.
    const int held = f.w.waitUntilHeld(f.pty);
    QVERIFY2(nearTheBound(held), qPrintable(QString::number(held)));
    QCOMPARE(f.w.sink.count(), 0);
    QVERIFY(!f.flood.allWritten());

    // Taking the lines lets the link read on: every line arrives, in order.
    QTRY_COMPARE_WITH_TIMEOUT(f.w.sink.count(), f.flood.lines.size(), 4 * patienceMs);
    QCOMPARE(f.w.sink.received(), f.flood.lines);
    QCOMPARE(f.w.raised.load(), f.flood.lines.size());
    QVERIFY(f.flood.wroteAll());
    QVERIFY(!f.w.link->hasError());
}

// Lines of 64 Ki characters and an owner that takes nothing: the link stops
// reading at its bound in characters, long before 1024 lines, and every
// line arrives in order once the owner takes them.
void TestQAsyncSerial::longLinesWaitWithinTheCharacterBound()
{
    // The line that takes the characters over the bound is followed by one
    // of exactly one read's bytes: the read that crossed holds part of it at
    // most, and any further read of a full 512 bytes completes it.
    const int held = int(heldBackChars / longestLine) + 1;
    QStringList lines;
    for (int i = 0; i < 24; ++i)
        lines << QString(longestLine, QChar('a' + i));
    lines[held] = QString(oneRead - int(qstrlen(Flood::separator(held))), QChar('t'));

    PtyPair pty;
    pty.keepOwnSlaveHandle(); // its queue is read while the link holds it
    Watched w(&pty);
    Gate gate;
    // The handler call that raises the crossing line waits here.
    QObject::connect(
        w.link.get(), &QAsyncSerial::lineReceived, &w.sink,
        [&] {
            if (w.raisedChars > heldBackChars)
                gate.pass();
        },
        Qt::DirectConnection);
    Flood flood(pty, lines);
    QVERIFY(gate.waitUntilReached());
    QCOMPARE(w.raised.load(), held);
    // A full read's bytes wait by the time that call goes on.
    QVERIFY(waitUntil([&] { return pty.slaveInputQueued() >= oneRead; }));
    // The first probe runs on the I/O thread after that call, the second
    // after whatever the first one's turn let start: once it is out, a read
    // begun after the crossing one would have raised the next line.
    w.link->write("#probe\n");
    gate.open();
    QCOMPARE(pty.readExactly(7, patience), std::string("#probe\n"));
    w.link->write("#probe\n");
    QCOMPARE(pty.readExactly(7, patience), std::string("#probe\n"));
    QCOMPARE(w.raised.load(), held);
    QVERIFY(w.raisedChars <= heldBackChars + longestLine + oneRead);
    QCOMPARE(w.sink.count(), 0);
    QVERIFY(!flood.allWritten());

    QTRY_COMPARE_WITH_TIMEOUT(w.sink.count(), lines.size(), 4 * patienceMs);
    QCOMPARE(w.sink.received(), lines);
    QVERIFY(flood.wroteAll());
    QVERIFY(!w.link->hasError());
}

// A command goes out while the owner holds lines back, without the owner
// taking any.
void TestQAsyncSerial::writeWhileHeldBackReachesTheDevice()
{
    Flooded f;
    const int held = f.w.waitUntilHeld(f.pty);
    QVERIFY2(held > heldBack, "a write made while reads wait never reached the device");

    f.w.link->write("#down\n");
    QCOMPARE(f.pty.readExactly(6, patience), std::string("#down\n"));
    QCOMPARE(f.w.raised.load(), held);
    QCOMPARE(f.w.sink.count(), 0);
    QVERIFY(!f.flood.allWritten()); // the flood still waits in the device
    QVERIFY(!f.w.link->hasError());
}

// Opening on an open link closes it first, however many lines wait for
// the owner, as the window does when it reopens its port.
void TestQAsyncSerial::openOnAnOpenLinkWhileHeldBack()
{
    Flooded f;
    const int held = f.w.waitUntilHeld(f.pty);
    QVERIFY2(nearTheBound(held), qPrintable(QString::number(held)));

    // The new opening's first read finds the old lines still waiting and
    // holds back again at once.
    f.w.link->open(QString::fromStdString(f.pty.slavePath()), 115200);
    QVERIFY(f.w.link->isOpen());
    QVERIFY(!f.w.link->hasError());
    // The pseudo-terminal keeps what the closed opening left unread, and
    // the text after the last separator survives the open: every line
    // arrives once, in order, the one cut by the reopen whole again.
    QTRY_COMPARE_WITH_TIMEOUT(f.w.sink.count(), f.flood.lines.size(), 4 * patienceMs);
    QCOMPARE(f.w.sink.received(), f.flood.lines);
    QVERIFY(!f.w.link->hasError());
}

// Opening an open link closes it with the handler still installed. A read
// that completes at once behind that close's shutdown, and takes the
// backlog over the bound, must not keep the old opening's I/O thread alive:
// open returns, and the new opening carries bytes both ways.
void TestQAsyncSerial::openOnAnOpenLinkWhoseLastReadHoldsAfterTheShutdown()
{
    // Eight bytes a line, so a read of 512 bytes ends at a line's end.
    const int lineBytes = 8;
    const int linesPerRead = oneRead / lineBytes;
    QStringList sent;
    auto linesFrom = [&](int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            sent << QString::asprintf("%07d", sent.size());
            bytes += sent.last().toStdString() + "\n";
        }
        return bytes;
    };

    PtyPair first;
    Watched w(&first);
    Gate gate;
    // The read that brings the backlog exactly to the bound waits here.
    QObject::connect(
        w.link.get(), &QAsyncSerial::lineReceived, &w.sink,
        [&] {
            if (w.raised == heldBack)
                gate.pass();
        },
        Qt::DirectConnection);
    // One read short of the bound, in whatever reads: nothing is held.
    QVERIFY(first.write(linesFrom(heldBack - linesPerRead)));
    QVERIFY(waitUntil([&] { return w.raised == sent.size(); }));

    // The next opening reads the lines that reach the bound: the handler
    // call that raises the last of them waits at the gate, which only then
    // can be reached, as open() installs the handler again once the I/O
    // thread runs. Meanwhile the rest comes, so that the read started next
    // completes at once.
    PtyPair pty;
    pty.keepOwnSlaveHandle(); // its queue is read while the link holds it
    const QString device = QString::fromStdString(pty.slavePath());
    w.link->open(device, 115200);
    QVERIFY(pty.write(linesFrom(linesPerRead)));
    QVERIFY(gate.waitUntilReached());
    const std::string rest = linesFrom(11);
    QVERIFY(pty.write(rest));
    QVERIFY(waitUntil([&] { return pty.slaveInputQueued() == int(rest.size()); }));
    {
        AtClosingSeam seam([&] { gate.open(); });
        w.link->open(device, 115200);
    }
    QVERIFY(w.link->isOpen());
    QVERIFY(!w.link->hasError());
    // The late read was raised: it did come behind the shutdown.
    QCOMPARE(w.raised.load(), sent.size());
    QCOMPARE(w.sink.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(w.sink.count(), sent.size(), patienceMs);
    QCOMPARE(w.sink.received(), sent);
    w.link->write("#ver\n");
    QCOMPARE(pty.readExactly(5, patience), std::string("#ver\n"));
    QVERIFY(pty.write("#Ver:1\n"));
    QTRY_COMPARE_WITH_TIMEOUT(w.sink.received().mid(sent.size()), QStringList{"#Ver:1"}, patienceMs);
    QVERIFY(!w.link->hasError());
}

void TestQAsyncSerial::closeWhileHeldBackReturnsPromptly()
{
    Watched w;
    int held = 0;
    QStringList firstLines;
    {
        PtyPair pty;
        w.link->open(QString::fromStdString(pty.slavePath()), 115200);
        Flood flood(pty, 50000);
        held = w.waitUntilHeld(pty);
        QVERIFY2(nearTheBound(held), qPrintable(QString::number(held)));

        // Returns without this thread taking a line.
        w.link->close();
        QVERIFY(!w.link->isOpen());
        QVERIFY(!w.link->hasError());
        QCOMPARE(w.raised.load(), held);
        firstLines = flood.lines.mid(0, held);
    }
    // What was raised before the close still arrives, in order, and only
    // that: every line raised has been posted by now.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(w.sink.received(), firstLines);
    QCOMPARE(w.raised.load(), held);

    // The next opening holds back again.
    PtyPair pty;
    w.link->open(QString::fromStdString(pty.slavePath()), 115200);
    QVERIFY(w.link->isOpen());
    Flood flood(pty, 50000);
    const int again = w.waitUntilHeld(pty, held) - held;
    QVERIFY2(nearTheBound(again), qPrintable(QString::number(again)));
    QTRY_COMPARE_WITH_TIMEOUT(w.sink.count(), held + flood.lines.size(), 4 * patienceMs);
    QCOMPARE(w.sink.received().mid(held), flood.lines);
}

void TestQAsyncSerial::destroyingWhileHeldBackIsClean()
{
    Flooded f;
    const int held = f.w.waitUntilHeld(f.pty);
    QVERIFY2(nearTheBound(held), qPrintable(QString::number(held)));

    // Returns without this thread taking a line.
    f.w.link.reset();
    QVERIFY(slaveClosed(f.pty));
    QCOMPARE(f.w.raised.load(), held);
    // The lines already queued to the receiver still arrive; the link's own
    // bookkeeping calls went with it.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.w.sink.received(), f.flood.lines.mid(0, held));
}

QTEST_GUILESS_MAIN(TestQAsyncSerial)
#include "tst_qasyncserial.moc"
