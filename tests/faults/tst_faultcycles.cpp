// The serial link opened and closed many times with traffic in flight, on
// a pseudo-terminal: every opening's descriptor and I/O thread must be gone
// again after its close, and no close may hang.
#include "pty.h"
#include "qasyncserial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <memory>
#include <thread>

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
int threads() { return countEntries("/proc/self/task"); }

// A thread that has just been joined can still be listed for a moment;
// take a reading only once it holds still.
int settledThreads()
{
    for (;;) {
        const int before = threads();
        QThread::msleep(20);
        if (threads() == before)
            return before;
    }
}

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

} // namespace

class TestFaultCycles : public QObject
{
    Q_OBJECT

private slots:
    void openCloseCycles_data();
    void openCloseCycles();
    void cyclesWithUnplug();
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
    const int threadsAtStart = settledThreads();
    QVERIFY(fdsAtStart > 0 && threadsAtStart > 0);

    PtyPair pty;
    std::unique_ptr<Drain> drain;
    if (drained)
        drain = std::make_unique<Drain>(pty);
    const QString device = QString::fromStdString(pty.slavePath());
    const QByteArray block(4096, 'x');

    int lines = 0;
    {
        QAsyncSerial serial;
        connect(&serial, &QAsyncSerial::lineReceived, this, [&](const QString &) { ++lines; });

        // One opening first: the I/O service's own descriptors are made on
        // first use and belong to the object, not to an opening.
        serial.open(device, 4800);
        QVERIFY(serial.isOpen() && !serial.hasError());
        serial.close();
        const int fdsClosed = openDescriptors();
        const int threadsClosed = settledThreads();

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
                QTRY_COMPARE_WITH_TIMEOUT(threads(), threadsClosed + 1, 2000);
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
        QTRY_COMPARE_WITH_TIMEOUT(threads(), threadsClosed, 2000);
        QCOMPARE(threadsClosed, threadsAtStart + (drained ? 1 : 0));
        QVERIFY2(ms < 30000, "open/close cycles took far too long");
        if (!drained)
            QVERIFY(errorsAfterClose > 0); // the stalled rows really had writes in flight

        // The link still works after all that.
        serial.open(device, 4800);
        QVERIFY(serial.isOpen() && !serial.hasError());
        const int before = lines;
        pty.write("#Ver:2.0\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(lines > before, 5000);
        serial.write(QStringLiteral("#ver\n"));
        if (drained)
            QTRY_VERIFY_WITH_TIMEOUT(drain->bytes() > 0, 5000);
    } // destroying the open link closes it and joins its thread

    drain.reset();
    QTRY_COMPARE_WITH_TIMEOUT(threads(), threadsAtStart, 2000);
    QCOMPARE(openDescriptors(), fdsAtStart + 1); // the pty's master, still held
}

// Each cycle's device is unplugged while open: the link must not keep the
// dead device's descriptor or its I/O thread, and a new device must work.
void TestFaultCycles::cyclesWithUnplug()
{
    const int cycles = 100;
    const int fdsAtStart = openDescriptors();
    const int threadsAtStart = settledThreads();

    QAsyncSerial serial;
    int lines = 0;
    connect(&serial, &QAsyncSerial::lineReceived, this, [&](const QString &) { ++lines; });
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
        QElapsedTimer wait;
        wait.start();
        while (!serial.hasError() && wait.elapsed() < 2000)
            std::this_thread::sleep_for(1ms);
        if (!serial.hasError() || !serial.isOpen())
            ++noError;
        // The I/O thread ends by itself; what is written after that waits
        // for no one, and must not reach the next device.
        wait.restart();
        while (threads() > threadsAtStart && wait.elapsed() < 2000)
            std::this_thread::sleep_for(1ms);
        serial.write(QStringLiteral("#ver\n"));
        serial.close();
        QVERIFY(!serial.isOpen());
    }
    const qint64 ms = timer.elapsed();
    qInfo("%d unplugged cycles in %lld ms", cycles, ms);
    QCOMPARE(noError, 0);
    QCOMPARE(openDescriptors(), fdsClosed);
    QTRY_COMPARE_WITH_TIMEOUT(threads(), threadsAtStart, 2000);
    QVERIFY2(ms < 30000, "unplugged cycles took far too long");

    // A new device after all those failures: lines in, bytes out.
    PtyPair pty;
    serial.open(QString::fromStdString(pty.slavePath()), 4800);
    QVERIFY(serial.isOpen() && !serial.hasError());
    QCoreApplication::processEvents();
    const int before = lines;
    pty.write("#mem:1KB of 2KB\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(lines == before + 1, 5000);
    serial.write(QStringLiteral("#ver\n"));
    QCOMPARE(QString::fromStdString(pty.readExactly(5, 5000ms)), QString("#ver\n"));
    QCOMPARE(QString::fromStdString(pty.read(100ms)), QString()); // nothing meant for the dead devices
    serial.close();
    QTRY_COMPARE_WITH_TIMEOUT(threads(), threadsAtStart, 2000);
    QCOMPARE(openDescriptors(), fdsClosed + 1); // pty's master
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
