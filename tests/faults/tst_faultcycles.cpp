// The serial link opened and closed many times with traffic in flight, on
// a pseudo-terminal: every opening's descriptor and I/O thread must be gone
// again after its close, and no close may hang (the test's time limit
// catches one that does).
#include "pty.h"
#include "waituntil.h"
#include "qasyncserial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

int countEntries(const char *folder)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return -1;
    int n = 0;
    while (dirent *e = readdir(dir))
        if (e->d_name[0] != '.')
            ++n;
    closedir(dir);
    return n; // the descriptor opendir holds is counted every time alike
}

int openDescriptors() { return countEntries("/proc/self/fd"); }

// Only a hung test waits this long; every wait ends as soon as its
// condition holds.
const int patienceMs = 30000;


// Reads the device side until stopped, so the link's writes complete.
class Drain
{
public:
    explicit Drain(PtyPair &pty) : pty(pty), thread([this] { run(); }) {}
    ~Drain()
    {
        stop = true;
        thread.join();
    }
    size_t bytes() const { return received; }

private:
    void run()
    {
        while (!stop)
            received += pty.read(5ms).size();
    }
    PtyPair &pty;
    std::atomic<bool> stop{false};
    std::atomic<size_t> received{0};
    std::thread thread;
};

// Writes numbered lines to the device side until stopped, each one whole;
// their lengths vary up to a few reads, so many reads end inside a line.
class Feed
{
public:
    explicit Feed(PtyPair &pty) : fd(pty.masterFd()), thread([this] { run(); }) {}
    ~Feed()
    {
        abandon = true;
        thread.join();
    }
    // Asks for the end: the line being written still goes out whole, once
    // the link reads on.
    void finish() { finishing = true; }
    // Then `sent` is final.
    bool finished() const { return ended; }
    QStringList sent;

private:
    void run()
    {
        for (int i = 0; !finishing; ++i) {
            QString line = QString::asprintf("$%06d,", i);
            line += QString((i * 37) % 1500, QChar('a' + i % 26));
            if (!writeAll(line.toLatin1() + (i % 2 ? "\r\n" : "\n")))
                break;
            sent << line;
        }
        ended = true;
    }
    bool writeAll(const QByteArray &bytes)
    {
        int done = 0;
        while (done < bytes.size() && !abandon) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += int(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
            } else {
                return false;
            }
        }
        return done == bytes.size();
    }
    const int fd;
    std::atomic<bool> finishing{false};
    std::atomic<bool> abandon{false};
    std::atomic<bool> ended{false};
    std::thread thread;
};

} // namespace

class TestFaultCycles : public QObject
{
    Q_OBJECT

private slots:
    void openCloseCycles_data();
    void openCloseCycles();
    void cyclesWithUnplug();
    void reopenWhileHeldBack();
};

void TestFaultCycles::openCloseCycles_data()
{
    QTest::addColumn<bool>("drained");
    // Drained: the device reads, so most writes finish before the close.
    // Stalled: nobody reads; the pty's buffer fills and every close finds a
    // write in flight and cancels it.
    QTest::newRow("drained") << true;
    QTest::newRow("stalled") << false;
}

void TestFaultCycles::openCloseCycles()
{
    QFETCH(bool, drained);
    const int cycles = 1000;

    const int fdsAtStart = openDescriptors();
    // Threads are told apart by id: one that an earlier test joined may
    // still be listed for a moment, and only threads started here count.
    const std::set<int> threadsAtStart = threadIds();
    QVERIFY(fdsAtStart > 0 && !threadsAtStart.empty());

    PtyPair pty;
    std::unique_ptr<Drain> drain;
    if (drained)
        drain = std::make_unique<Drain>(pty);
    const QString device = QString::fromStdString(pty.slavePath());
    const QByteArray block(4096, 'x');

    int lines = 0;
    // Lines still queued when this function returns go with it, not to a
    // lambda whose `lines` is gone.
    QObject lineCounter;
    {
        QAsyncSerial serial;
        connect(&serial, &QAsyncSerial::lineReceived, &lineCounter, [&](const QString &) { ++lines; });

        // One opening first: the I/O service's own descriptors are made on
        // first use and belong to the object, not to an opening.
        serial.open(device, 4800);
        QVERIFY(serial.isOpen() && !serial.hasError());
        serial.close();
        const int fdsClosed = openDescriptors();
        // The opening's I/O thread has ended; the drain's, if any, is left.
        QTRY_COMPARE_WITH_TIMEOUT(threadsSince(threadsAtStart).size(), size_t(drained ? 1 : 0), patienceMs);
        const std::set<int> threadsClosed = threadIds();

        QElapsedTimer timer;
        timer.start();
        int failedOpens = 0;
        int errorsAfterClose = 0;
        for (int i = 0; i < cycles; ++i) {
            serial.open(device, i % 2 ? 115200 : 4800);
            if (!serial.isOpen() || serial.hasError())
                ++failedOpens;
            if (i == 0) {
                // The counts do see an opening: its descriptor and thread.
                QCOMPARE(openDescriptors(), fdsClosed + 1);
                QCOMPARE(threadsSince(threadsClosed).size(), size_t(1));
            }
            serial.write(QStringLiteral("#ver\n"));
            serial.write(QString::fromLatin1(block));
            if (i % 10 == 0)
                pty.write("#Ver:1.0\r\n"); // a read completes now and then
            serial.write(QStringLiteral("#down\n"));
            serial.close();
            if (serial.hasError())
                ++errorsAfterClose; // a write cancelled by the close
            serial.write(QStringLiteral("#ver\n")); // queued while closed
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        const qint64 ms = timer.elapsed();
        qInfo("%d open/close cycles in %lld ms (%d closes cancelled a write)", cycles, ms,
              errorsAfterClose);

        QCOMPARE(failedOpens, 0);
        QCOMPARE(openDescriptors(), fdsClosed);
        QTRY_VERIFY_WITH_TIMEOUT(threadsSince(threadsClosed).empty(), patienceMs);
        if (!drained)
            QVERIFY(errorsAfterClose > 0); // the stalled rows really had writes in flight

        // The link still works after all that.
        serial.open(device, 4800);
        QVERIFY(serial.isOpen() && !serial.hasError());
        const int before = lines;
        pty.write("#Ver:2.0\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(lines > before, patienceMs);
        serial.write(QStringLiteral("#ver\n"));
        if (drained)
            QTRY_VERIFY_WITH_TIMEOUT(drain->bytes() > 0, patienceMs);
    } // destroying the open link closes it and joins its thread

    drain.reset();
    QTRY_VERIFY_WITH_TIMEOUT(threadsSince(threadsAtStart).empty(), patienceMs);
    QCOMPARE(openDescriptors(), fdsAtStart + 1); // the pty's master, still held
}

// Each cycle's device is unplugged while open: the link must not keep the
// dead device's descriptor or its I/O thread, and a new device must work.
void TestFaultCycles::cyclesWithUnplug()
{
    const int cycles = 100;
    const std::set<int> threadsAtStart = threadIds();

    QAsyncSerial serial;
    int lines = 0;
    QObject lineCounter; // see openCloseCycles
    connect(&serial, &QAsyncSerial::lineReceived, &lineCounter, [&](const QString &) { ++lines; });
    {
        PtyPair warmUp;
        serial.open(QString::fromStdString(warmUp.slavePath()), 4800);
        serial.close();
    }
    const int fdsClosed = openDescriptors();

    QElapsedTimer timer;
    timer.start();
    int noError = 0;
    for (int i = 0; i < cycles; ++i) {
        PtyPair pty;
        serial.open(QString::fromStdString(pty.slavePath()), 115200);
        QVERIFY(serial.isOpen());
        serial.write(QStringLiteral("#down\n"));
        pty.closeMaster();
        // The pending read fails: the link shows the error, still "open".
        if (!waitUntil([&] { return serial.hasError(); }) || !serial.isOpen())
            ++noError;
        // The I/O thread ends by itself; what is written after that waits
        // for no one, and must not reach the next device.
        QVERIFY(waitUntil([&] { return threadsSince(threadsAtStart).empty(); }));
        serial.write(QStringLiteral("#ver\n"));
        serial.close();
        QVERIFY(!serial.isOpen());
    }
    const qint64 ms = timer.elapsed();
    qInfo("%d unplugged cycles in %lld ms", cycles, ms);
    QCOMPARE(noError, 0);
    QCOMPARE(openDescriptors(), fdsClosed);
    QTRY_VERIFY_WITH_TIMEOUT(threadsSince(threadsAtStart).empty(), patienceMs);

    // A new device after all those failures: lines in, bytes out.
    PtyPair pty;
    serial.open(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(serial.isOpen() && !serial.hasError());
    QCoreApplication::processEvents();
    const int before = lines;
    pty.write("#mem:1KB of 2KB\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(lines == before + 1, patienceMs);
    // Nothing meant for the dead devices: it would have been queued before
    // these, and would come first.
    serial.write(QStringLiteral("#ver\n"));
    serial.write(QStringLiteral("|"));
    QCOMPARE(QString::fromStdString(pty.readExactly(6, std::chrono::milliseconds(patienceMs))), QString("#ver\n|"));
    serial.close();
    QTRY_VERIFY_WITH_TIMEOUT(threadsSince(threadsAtStart).empty(), patienceMs);
    QCOMPARE(openDescriptors(), fdsClosed + 1); // pty's master
}

// Opening an open link, as fast as it goes, on a device that floods it
// while this thread takes no line: the close inside each open meets reads
// in every state, held back or in flight, and may find a read that
// completed at once behind its shutdown and asks for a hold. No open may
// hang (the time limit catches one that does), and the lines survive every
// reopen: all arrive once, in order. 300 reopens were enough to hang every
// run of a link that held after the shutdown; the longer run, by hand:
//   for i in $(seq $(nproc)); do (while :; do :; done) & done
//   KORVANE_REOPEN_CYCLES=2000 bin/tst_faultcycles reopenWhileHeldBack
// and then end those busy loops.
void TestFaultCycles::reopenWhileHeldBack()
{
    const int cycles = qEnvironmentVariableIsSet("KORVANE_REOPEN_CYCLES")
        ? qEnvironmentVariableIntValue("KORVANE_REOPEN_CYCLES")
        : 300;
    PtyPair pty;
    const QString device = QString::fromStdString(pty.slavePath());
    QStringList received;
    QObject lineSink; // see openCloseCycles
    QAsyncSerial serial;
    connect(&serial, &QAsyncSerial::lineReceived, &lineSink, [&](const QString &line) { received << line; });
    std::atomic<qint64> raisedChars{0};
    connect(
        &serial, &QAsyncSerial::lineReceived, &lineSink,
        [&](const QString &line) { raisedChars += line.size(); }, Qt::DirectConnection);
    serial.open(device, 115200);
    Feed feed(pty);
    // More than the link lets wait (256 Ki characters): it holds back.
    QVERIFY(waitUntil([&] { return raisedChars > 256 * 1024; }));

    QElapsedTimer timer;
    timer.start();
    int failedOpens = 0;
    for (int i = 0; i < cycles; ++i) {
        serial.open(device, 115200);
        if (!serial.isOpen() || serial.hasError())
            ++failedOpens;
    }
    qInfo("%d reopens while held back in %lld ms", cycles, timer.elapsed());
    QCOMPARE(failedOpens, 0);
    QVERIFY(received.isEmpty());

    // The link still works both ways.
    serial.write(QStringLiteral("#ver\n"));
    QCOMPARE(QString::fromStdString(pty.readExactly(5, std::chrono::milliseconds(patienceMs))), QString("#ver\n"));
    feed.finish();
    QTRY_VERIFY_WITH_TIMEOUT(feed.finished(), patienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), feed.sent.size(), patienceMs);
    QCOMPARE(received, feed.sent);
    QVERIFY(!serial.hasError());
}

int main(int argc, char **argv)
{
    // A close that hangs fails the test function instead of waiting forever.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "90000");
    QCoreApplication app(argc, argv);
    TestFaultCycles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faultcycles.moc"
