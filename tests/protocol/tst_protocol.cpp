// The reply dispatch, the status machine and the time-out tick of the main
// window, against the simulated logger on a pseudo-terminal.
#include "firmware.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "simlogger.h"

#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Compared verbatim with the texts the watcher records, so any change to the window's wording must
// be made here too.
const QString timeOutText = QStringLiteral("Connect Device Time Out failed!");
const QString usbBoxText = QStringLiteral("Please check the usb cable.");

// The only field changed from the default config is silent; tests that use it expect no reply to
// end a wait.
SimLogger::Config silentLogger()
{
    SimLogger::Config c;
    c.silent = true;
    return c;
}

// A window whose one listed port is a simulated logger.
struct Rig
{
    // The port source is set before the window is built, because building the window opens the
    // listed port and sends Check Info. startUpShowsVersionAndMemory expects exactly one "#ver" at
    // 4800. The only port listed is the pseudo-terminal's path, with the vendor ID set and the
    // other fields left at their defaults.
    explicit Rig(const SimLogger::Config &config = SimLogger::Config()) : sim(config)
    {
        const QString path = QString::fromStdString(sim.portPath());
        QextSerialEnumerator::setPortSource([path] {
            QextPortInfo info;
            info.portName = path;
            info.vendorID = 0x10c4;
            return QList<QextPortInfo>{info};
        });
        window.reset(new MainWindow);
        probe.reset(new MainWindowProbe(*window));
    }
    ~Rig()
    {
        // The probe is built on the window, so it goes first; clearing the source last gives later
        // tests the machine's own list.
        probe.reset();
        window.reset(); // closes the port while the logger is still there
        QextSerialEnumerator::setPortSource({});
    }

    // Declared first, so it is built before the window opens its port.
    SimLogger sim;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

// Sets the time-out counter; -1 only a reset can store.
void setCounter(MainWindowProbe &p, int value)
{
    // QProgressBar::reset() sets the value one below the minimum, and setValue would reject that
    // as out of range. The QCOMPARE therefore holds for -1 only when the bar's minimum is 0.
    if (value < 0)
        p.ui()->progressBar_MaxTimeOut->reset();
    else
        p.setCounter(value);
    QCOMPARE(p.counter(), value);
}

// Names the status icon that a label shows, by comparing images.
QString iconName(const QLabel *label)
{
    // Compares the label's pixmap pixel by pixel with each resource icon drawn at 32 by 32. An
    // empty pixmap is "none", and an image matching none of the five is "other".
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage();
    if (shown.isNull())
        return QStringLiteral("none");
    // These spellings are the resource file names and appear as they stand in the dispatch table.
    for (const char *name : {"connction", "disconnction", "download", "doing", "upgrade"}) {
        const QString path = QStringLiteral(":/image/%1.ICO").arg(QLatin1String(name));
        if (QIcon(path).pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage() == shown)
            return QLatin1String(name);
    }
    return QStringLiteral("other");
}

// Records every status event and reply signal of a window in order, each
// with the icon shown and the `downloading` flag at that moment. It is
// connected after the window's own connections, so it sees the state the
// window's slot left.
class Recorder : public QObject
{
public:
    explicit Recorder(MainWindowProbe &probe) : p(probe)
    {
        MainWindow *w = &p.w;
        // Three factories make the receivers: event for status signals with a flag and sender,
        // line for reply signals with one string, and bare for reply signals without arguments.
        // Each receiver captures its signal's name for the log.
        auto event = [this](const char *name) {
            return [this, name](const QString &flag, const QString &sender) {
                add(QStringLiteral("%1(%2,%3)").arg(QLatin1String(name), flag, sender));
            };
        };
        auto line = [this](const char *name) {
            return [this, name](const QString &data) { add(QStringLiteral("%1(%2)").arg(QLatin1String(name), data)); };
        };
        auto bare = [this](const char *name) { return [this, name] { add(QLatin1String(name) + QStringLiteral("()")); }; };
        connect(w, &MainWindow::found_ready, this, event("found_ready"));
        connect(w, &MainWindow::do_waitting, this, event("do_waitting"));
        connect(w, &MainWindow::found_ver, this, line("found_ver"));
        connect(w, &MainWindow::found_mem, this, line("found_mem"));
        connect(w, &MainWindow::found_connect, this, bare("found_connect"));
        connect(w, &MainWindow::found_download, this, line("found_download"));
        connect(w, &MainWindow::found_downcomplete, this, bare("found_downcomplete"));
        connect(w, &MainWindow::downloadstart, this, line("downloadstart"));
        connect(w, &MainWindow::found_starterase, this, bare("found_starterase"));
        connect(w, &MainWindow::found_erasecomplete, this, bare("found_erasecomplete"));
        connect(w, &MainWindow::upload_firmware_found_ok, this, bare("upload_firmware_found_ok"));
        connect(w, &MainWindow::uplaod_firmware_found_error, this, bare("uplaod_firmware_found_error"));
        connect(w, &MainWindow::upload_firmware_found_ready, this, bare("upload_firmware_found_ready"));
        connect(w, &MainWindow::upload_firmware_found_finish, this, bare("upload_firmware_found_finish"));
    }
    QStringList seen;

private:
    void add(const QString &what)
    {
        // Example entry: "found_downcomplete() connction dl" means the signal came while the label
        // showed the "connction" icon and downloading was true.
        seen << QStringLiteral("%1 %2 %3").arg(what, iconName(p.ui()->label_connection_state),
                                               p.downloading() ? QStringLiteral("dl") : QStringLiteral("-"));
    }
    MainWindowProbe &p;
};

// Cuts the window's reply signals off from its own slots, so the
// dispatcher is seen alone; the status events still reach on_timeout.
void detachReplySlots(MainWindow *w)
{
    // The list omits found_ready and do_waitting, so status events still reach the window.
    // disconnect with the window as receiver and a null slot removes only the window's own
    // connections, so Recorder and the spies still receive.
    for (const char *signal :
         {SIGNAL(found_ver(QString)), SIGNAL(found_mem(QString)), SIGNAL(found_connect()),
          SIGNAL(found_download(QString)), SIGNAL(found_downcomplete()), SIGNAL(downloadstart(QString)),
          SIGNAL(found_starterase()), SIGNAL(found_erasecomplete()), SIGNAL(upload_firmware_found_ok()),
          SIGNAL(uplaod_firmware_found_error()), SIGNAL(upload_firmware_found_ready()),
          SIGNAL(upload_firmware_found_finish())})
        QObject::disconnect(w, signal, w, nullptr);
}

} // namespace

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dispatch_data();
    void dispatch();
    void replySignalsWithPortClosed();

    void statusMachine_data();
    void statusMachine();
    void eventsIgnoredWhenPortUnusable_data();
    void eventsIgnoredWhenPortUnusable();

    void timeOutFiresOnTick_data();
    void timeOutFiresOnTick();
    void timeOutWithEmptyPortList();
    void tickIsNeverReentered();
    void ticksChangeNothing_data();
    void ticksChangeNothing();
    void erasingTickAdvancesDialog();
    void strayStartErase_data();
    void strayStartErase();

    void startUpShowsVersionAndMemory();
    void silentLoggerAtStartUpNeverTimesOut();
    void checkInfoEndToEnd();
    void silentCheckInfoTimesOutAfterTenSeconds();

private:
    // QSettings is redirected into this folder for the whole run, so the windows never read or
    // write the user's own store.
    QTemporaryDir settingsDir;
    // One watcher for all windows: it answers every top-level box, so a
    // second one would see the same boxes.
    std::unique_ptr<ModalWatcher> watcher;
    // Built lazily by quietRig and reused by the table tests, so the rows do not each open a new
    // pseudo-terminal.
    std::unique_ptr<Rig> quiet; // a window on a silent logger, for the table tests
    Rig &quietRig();
};

void TestProtocol::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    watcher.reset(new ModalWatcher); // before any window: construction may show a box
}

void TestProtocol::cleanupTestCase()
{
    // The shared window goes before the watcher, while something is still there to answer a box it
    // might raise.
    quiet.reset();
    watcher.reset();
}

void TestProtocol::init()
{
    // Each test's box assertions then see only the boxes it raised itself.
    watcher->clear();
}

void TestProtocol::cleanup()
{
    // The shared window goes back to idle, so it never times out later.
    if (quiet) {
        MainWindowProbe &p = *quiet->probe;
        p.closeProgress();
        p.status() = QStringLiteral("complete");
        p.downloading() = false;
        // A test that closed the shared window's port leaves it unusable for the rows that need an
        // open one, so the window is dropped and the next quietRig call builds a fresh one.
        if (!p.serial().isOpen())
            quiet.reset();
    }
}

Rig &TestProtocol::quietRig()
{
    if (!quiet) {
        quiet.reset(new Rig(silentLogger()));
        // Detached so the dispatch rows see what the dispatcher alone emits and sets.
        detachReplySlots(quiet->window.get());
        // Other tests' windows change the port list; this one must not
        // refill and run Check Info because of them.
        quiet->probe->enumerator()->blockSignals(true);
    }
    return *quiet;
}

// ---------------------------------------------------------------- dispatch

void TestProtocol::dispatch_data()
{
    // Before each row the window is "working" with counter 7, no icon shown and the given
    // downloading flag. The columns give the signals in order, then the icon, status, counter and
    // flag afterwards.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<QStringList>("seen");   // "signal(args) icon-at-that-moment dl-flag"
    QTest::addColumn<QString>("icon");       // after the line
    QTest::addColumn<QString>("status");     // before: "working", counter 7
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("downloadingAfter");

    const QStringList nothing;
    const QString w = QStringLiteral("working"), c = QStringLiteral("complete");

    // "#Ver:" counts only at the start of the line and with this exact case, as the lower-case and
    // leading-space rows show. A recognised reply raises found_ready first, here ending the wait:
    // complete, counter -1.
    QTest::newRow("#Ver:") << "#Ver:1.0" << false
                           << QStringList{"found_ready(complete,found_ver) none -", "found_ver(#Ver:1.0) none -"}
                           << "none" << c << -1 << false;
    QTest::newRow("#ver: is no reply") << "#ver:1.0" << false << nothing << "none" << w << 7 << false;
    QTest::newRow("leading space") << " #Ver:1.0" << false << nothing << "none" << w << 7 << false;
    QTest::newRow("#mem:") << "#mem:1000KB of 4096KB" << false
                           << QStringList{"found_ready(complete,found_mem) none -",
                                          "found_mem(#mem:1000KB of 4096KB) none -"}
                           << "none" << c << -1 << false;
    QTest::newRow("#DownComplete while downloading")
        << "#DownComplete" << true
        << QStringList{"found_ready(complete,found_downcomplete) none dl", "found_downcomplete() connction dl"}
        << "connction" << c << -1 << true;
    // Unlike "#Ver:", "#DownComplete" is found anywhere in the line and in any case.
    QTest::newRow("xyz#DOWNCOMPLETE") << "xyz#DOWNCOMPLETE" << false
                                      << QStringList{"found_ready(complete,found_downcomplete) none -",
                                                     "found_downcomplete() connction -"}
                                      << "connction" << c << -1 << false;
    QTest::newRow("#connect clears downloading")
        << "#connect" << true
        << QStringList{"found_ready(ready,found_connect) none dl", "found_connect() none -"} << "none" << w << -1
        << false;
    QTest::newRow("#connect") << "#connect" << false
                              << QStringList{"found_ready(ready,found_connect) none -", "found_connect() none -"}
                              << "none" << w << -1 << false;
    QTest::newRow("#downloadcomplete is data while downloading")
        << "#downloadcomplete" << true
        << QStringList{"found_ready(ready,downloadstart) none dl", "downloadstart(#downloadcomplete) download dl"}
        << "download" << w << -1 << true;
    QTest::newRow("#downloadcomplete is #download otherwise")
        << "#downloadcomplete" << false
        << QStringList{"found_ready(ready,found_download) none -", "found_download(#downloadcomplete) download -"}
        << "download" << w << -1 << false;
    QTest::newRow("#download12 is data while downloading")
        << "#download12" << true
        << QStringList{"found_ready(ready,downloadstart) none dl", "downloadstart(#download12) download dl"}
        << "download" << w << -1 << true;
    QTest::newRow("empty line is data while downloading")
        << "" << true << QStringList{"found_ready(ready,downloadstart) none dl", "downloadstart() download dl"}
        << "download" << w << -1 << true;
    QTest::newRow("data line") << "$GPGGA,1" << true
                               << QStringList{"found_ready(ready,downloadstart) none dl",
                                              "downloadstart($GPGGA,1) download dl"}
                               << "download" << w << -1 << true;
    QTest::newRow("#Ver: inside a download")
        << "#Ver:2" << true
        << QStringList{"found_ready(complete,found_ver) none dl", "found_ver(#Ver:2) none dl"} << "none" << c << -1
        << true;
    // Unrecognised lines raise nothing when no download runs, so status "working" and counter 7
    // stay as set.
    QTest::newRow("data line without download") << "$GPGGA,1" << false << nothing << "none" << w << 7 << false;
    QTest::newRow("empty line without download") << "" << false << nothing << "none" << w << 7 << false;
    QTest::newRow("#StartErase") << "#StartErase" << false
                                 << QStringList{"do_waitting(erasing,found_starterase) none -",
                                                "found_starterase() doing -"}
                                 << "doing" << "erasing" << 7 << false;
    QTest::newRow("#erasecomplete") << "#erasecomplete" << false
                                    << QStringList{"found_ready(complete,found_erasecomplete) none -",
                                                   "found_erasecomplete() connction -"}
                                    << "connction" << c << -1 << false;
    QTest::newRow("@lok: icon after the signal")
        << "@lok" << false
        << QStringList{"found_ready(ready,upload_firmware_found_ok) none -", "upload_firmware_found_ok() none -"}
        << "upgrade" << w << -1 << false;
    // A failed upload waits for nothing more: the count stops.
    QTest::newRow("@lerror ends the exchange") << "@lerror" << false
                             << QStringList{"found_ready(complete,uplaod_firmware_found_error) none -",
                                            "uplaod_firmware_found_error() disconnction -"}
                             << "disconnction" << c << -1 << false;
    QTest::newRow("@LReady") << "@LReady" << false
                             << QStringList{"found_ready(ready,upload_firmware_found_ready) none -",
                                            "upload_firmware_found_ready() doing -"}
                             << "doing" << w << -1 << false;
    QTest::newRow("@lcomplete") << "@lcomplete" << false
                                << QStringList{"found_ready(complete,upload_firmware_found_finish) none -",
                                               "upload_firmware_found_finish() connction -"}
                                << "connction" << c << -1 << false;
    // These four spellings differ from recognised replies only in case, and all are ignored: these
    // prefixes are case-sensitive, unlike "#DownComplete".
    QTest::newRow("@LOK") << "@LOK" << false << nothing << "none" << w << 7 << false;
    QTest::newRow("@lready") << "@lready" << false << nothing << "none" << w << 7 << false;
    QTest::newRow("#Connect") << "#Connect" << false << nothing << "none" << w << 7 << false;
    QTest::newRow("#starterase") << "#starterase" << false << nothing << "none" << w << 7 << false;
}

void TestProtocol::dispatch()
{
    QFETCH(QString, line);
    QFETCH(bool, downloading);
    QFETCH(QStringList, seen);
    QFETCH(QString, icon);
    QFETCH(QString, status);
    QFETCH(int, counter);
    QFETCH(bool, downloadingAfter);

    Rig &rig = quietRig();
    MainWindowProbe &p = *rig.probe;
    QVERIFY(p.serial().isOpen());
    p.status() = QStringLiteral("working");
    setCounter(p, 7);
    p.downloading() = downloading;
    // An empty pixmap makes "none" the baseline, so any icon afterwards comes from this one line.
    p.ui()->label_connection_state->setPixmap(QPixmap());

    Recorder recorder(p);
    // Called directly with a whole line, so the port and its line splitting play no part.
    p.onLineReceived(line);

    QCOMPARE(recorder.seen, seen);
    QCOMPARE(iconName(p.ui()->label_connection_state), icon);
    QCOMPARE(p.status(), status);
    QCOMPARE(p.counter(), counter);
    QCOMPARE(p.downloading(), downloadingAfter);
}

void TestProtocol::replySignalsWithPortClosed()
{
    Rig &rig = quietRig();
    MainWindowProbe &p = *rig.probe;
    // Closing the shared window's port means cleanup discards it after this test.
    p.serial().close();
    p.status() = QStringLiteral("complete");
    setCounter(p, 12);
    p.downloading() = true;
    // lastEventMs is set 100 ms in the past, and last keeps that value. An accepted event would
    // move it, so equality afterwards proves both events were ignored.
    const qint64 last = p.lastEventMs() = p.clock().elapsed() - 100;

    Recorder recorder(p);
    p.onLineReceived(QStringLiteral("#connect"));
    p.onLineReceived(QStringLiteral("#Ver:9"));

    // The events were ignored; the signals, and row 4's effect, were not.
    QCOMPARE(recorder.seen.filter(QStringLiteral("found_connect()")).size(), 1);
    QCOMPARE(recorder.seen.filter(QStringLiteral("found_ver(#Ver:9)")).size(), 1);
    QCOMPARE(p.status(), QStringLiteral("complete"));
    QCOMPARE(p.counter(), 12);
    QCOMPARE(p.lastEventMs(), last);
    // The #connect reply still clears downloading, although its status event was dropped.
    QCOMPARE(p.downloading(), false);
}

// ----------------------------------------------------------- status machine

void TestProtocol::statusMachine_data()
{
    // Each row starts from a status, a counter and a last-event time, raises do_waitting with each
    // flag, and checks the resulting status and counter and whether the last-event time moved.
    QTest::addColumn<QString>("startStatus");
    QTest::addColumn<int>("startCounter");
    QTest::addColumn<QStringList>("flags"); // raised 5 ms apart
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("accepted"); // lastEventMs moved to now
    QTest::addColumn<int>("lastOffset"); // lastEventMs before, from now

    // "working" raises the counter by one from -1: the first event gives 0, the second 1. At 50 it
    // stays 50.
    QTest::newRow("two working events 5 ms apart") << "complete" << -1 << QStringList{"working", "working"}
                                                   << "working" << 1 << true << -1;
    QTest::newRow("working from empty") << "" << -1 << QStringList{"working"} << "working" << 0 << true << -1;
    QTest::newRow("ready on 37") << "working" << 37 << QStringList{"ready"} << "working" << -1 << true << -1;
    QTest::newRow("complete on 37") << "working" << 37 << QStringList{"complete"} << "complete" << -1 << true << -1;
    QTest::newRow("erasing on 37") << "working" << 37 << QStringList{"erasing"} << "erasing" << 37 << true << -1;
    // "erasing" keeps 37 and the status reads "erasing"; the following "working" carries on to 38
    // instead of starting again.
    QTest::newRow("erasing then working goes on from there")
        << "working" << 37 << QStringList{"erasing", "working"} << "working" << 38 << true << -1;
    QTest::newRow("working on 50 stays 50") << "working" << 50 << QStringList{"working"} << "working" << 50 << true << -1;
    QTest::newRow("ready after a time-out") << "ready" << -1 << QStringList{"ready"} << "working" << -1 << true << -1;
    // With lastOffset 100000 the recorded last event lies 100 s ahead, so this event is not later
    // than it and is dropped, leaving everything unchanged.
    QTest::newRow("working not after the last event")
        << "complete" << -1 << QStringList{"working"} << "complete" << -1 << false << 100000;
    QTest::newRow("flags are case-sensitive")
        << "complete" << 5 << QStringList{"Working", "READY", "done"} << "complete" << 5 << false << -1;
}

void TestProtocol::statusMachine()
{
    QFETCH(QString, startStatus);
    QFETCH(int, startCounter);
    QFETCH(QStringList, flags);
    QFETCH(QString, status);
    QFETCH(int, counter);
    QFETCH(bool, accepted);
    QFETCH(int, lastOffset);

    MainWindowProbe &p = *quietRig().probe;
    QVERIFY(p.serial().isOpen());
    p.status() = startStatus;
    setCounter(p, startCounter);
    // Chained assignment stores the same value in before. With the usual offset of -1 it lies 1 ms
    // in the past, so the first event is later.
    const qint64 before = p.lastEventMs() = p.clock().elapsed() + lastOffset;

    for (int i = 0; i < flags.size(); ++i) {
        // The pause makes each event's time later than the previous accepted one.
        if (i)
            QTest::qSleep(5);
        emit p.w.do_waitting(flags[i], QStringLiteral("test"));
    }

    QCOMPARE(p.status(), status);
    QCOMPARE(p.counter(), counter);
    if (accepted)
        QVERIFY(p.lastEventMs() > before);
    else
        QCOMPARE(p.lastEventMs(), before);
}

void TestProtocol::eventsIgnoredWhenPortUnusable_data()
{
    QTest::addColumn<bool>("unplug"); // else the port is closed
    QTest::newRow("closed") << false;
    QTest::newRow("in error") << true;
}

void TestProtocol::eventsIgnoredWhenPortUnusable()
{
    QFETCH(bool, unplug);
    Rig rig(silentLogger());
    MainWindowProbe &p = *rig.probe;
    if (unplug) {
        rig.sim.unplug();
        QTRY_VERIFY(p.serial().hasError());
    } else {
        p.serial().close();
    }

    for (const char *flag : {"working", "ready", "complete", "erasing"}) {
        p.status() = QStringLiteral("working");
        setCounter(p, 20);
        // A time long past, so the clock alone would accept each event; only the port's state can
        // explain the rejection.
        const qint64 last = p.lastEventMs() = 3;
        p.onTimeout(QLatin1String(flag), QStringLiteral("test"));
        QCOMPARE(p.status(), QStringLiteral("working"));
        QCOMPARE(p.counter(), 20);
        QCOMPARE(p.lastEventMs(), last);
    }
    // Nor does the tick count. A wait that a failed link cut off ends
    // instead, with one box, the port closed.
    for (int i = 0; i < 60; ++i) {
        p.tick();
        // The counter either stays as set or, where a failed link ends the wait, is cleared; it
        // never advances.
        QVERIFY(p.counter() == 20 || p.counter() == -1);
    }
    if (unplug) {
        // Only the unplugged case raises the usb-cable box, leaves the status "ready" and closes
        // the port; a port closed by hand produces neither box nor change.
        QCOMPARE(watcher->boxTexts(), QStringList{"Please check the usb cable."});
        QCOMPARE(p.status(), QStringLiteral("ready"));
        QVERIFY(!p.serial().isOpen());
    } else {
        QCOMPARE(p.counter(), 20);
        QVERIFY(watcher->boxes().isEmpty());
    }
}

// ------------------------------------------------------------ tick, time-out

void TestProtocol::timeOutFiresOnTick_data()
{
    QTest::addColumn<int>("startCounter");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("firingTick");

    // A tick fires once the count reaches 50. Row one: "working" takes -1 to 0, and ticks 1 to 49
    // reach 49, so tick 50 fires. Row two: "ready" clears 30 to -1, so one more tick is needed.
    // Row three: "working" leaves 50 as it is, so the first tick fires.
    QTest::newRow("command on a cleared counter") << -1 << "working" << 50;
    QTest::newRow("reply announcing more") << 30 << "ready" << 51;
    QTest::newRow("command on a full counter") << 50 << "working" << 1;
}

void TestProtocol::timeOutFiresOnTick()
{
    QFETCH(int, startCounter);
    QFETCH(QString, flag);
    QFETCH(int, firingTick);

    Rig rig(silentLogger());
    MainWindowProbe &p = *rig.probe;
    QVERIFY(p.serial().isOpen());
    p.status() = QStringLiteral("complete");
    setCounter(p, startCounter);
    // One millisecond in the past, so the flag is accepted.
    p.lastEventMs() = p.clock().elapsed() - 1;
    p.onTimeout(flag, QStringLiteral("test"));

    const int first = p.counter();
    for (int i = 1; i < firingTick; ++i) {
        p.tick();
        // Each tick before the firing one adds exactly one.
        QCOMPARE(p.counter(), first + i);
    }
    QVERIFY(watcher->boxes().isEmpty());
    QVERIFY(p.serial().isOpen());

    p.tick();

    const QList<ModalWatcher::Seen> boxes = watcher->boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("open port failed!"));
    QCOMPARE(boxes[0].text, timeOutText);
    QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));
    // The Abort button alone; the watcher's answer to the box lets the tick go on.
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
    QVERIFY(boxes[0].hasParent);
    QVERIFY(!p.serial().isOpen()); // the Stop action closed it
    QCOMPARE(iconName(p.ui()->label_connection_state), QStringLiteral("disconnction"));
    // After the time-out the port is closed, the disconnected icon is shown, Open is enabled
    // again, and the status is "ready" with the count cleared.
    QVERIFY(p.ui()->open_Button->isEnabled());
    QCOMPARE(p.status(), QStringLiteral("ready"));
    QCOMPARE(p.counter(), -1);
    // The Stop action reopened the logger's port at 4800 before closing it.
    QCOMPARE(p.baud(), 4800);
}

void TestProtocol::timeOutWithEmptyPortList()
{
    Rig rig(silentLogger());
    MainWindowProbe &p = *rig.probe;
    QVERIFY(p.serial().isOpen());
    p.ui()->portName_comboBox->clear(); // the port stays open, but Stop cannot reopen it

    // A download in progress with a counter of 49, so the next tick fires with download state to
    // clear.
    p.showProgress(QStringLiteral("Downloading"), 100);
    QVERIFY(p.pd());
    p.sentences() = QStringList{"$GPRMC,1\r\n", "$GPGGA,2\r\n"};
    p.downloading() = true;
    p.savedIndex() = 1;
    p.expectedBytes() = 24560;
    p.progress() = 77;
    p.status() = QStringLiteral("working");
    setCounter(p, 49);

    p.tick();

    // The usb-cable box comes before the time-out box, when the Stop action finds no port in the
    // list to reopen.
    QCOMPARE(watcher->boxTexts(), (QStringList{usbBoxText, timeOutText}));
    QVERIFY(!p.pd());
    QCOMPARE(p.status(), QStringLiteral("ready"));
    QCOMPARE(p.downloading(), false);
    // The saved index, expected byte count and sentence list are cleared by the time-out.
    QCOMPARE(p.savedIndex(), 0);
    QCOMPARE(p.expectedBytes(), 0);
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.counter(), -1);
    QCOMPARE(p.progress(), 77); // the rest of the download state is left
    QVERIFY(!p.serial().isOpen());

    // Ready is not waiting: the ticks that follow do nothing.
    for (int i = 0; i < 60; ++i)
        p.tick();
    // The count stays at two boxes, and the counter stays at -1.
    QCOMPARE(watcher->boxes().size(), 2);
    QCOMPARE(p.counter(), -1);
}

// The time-out's pauses and box run event loops inside the tick; a tick
// that arrives meanwhile must not start a second time-out.
void TestProtocol::tickIsNeverReentered()
{
    Rig rig(silentLogger());
    MainWindowProbe &p = *rig.probe;
    p.status() = QStringLiteral("working");
    setCounter(p, 49);

    // nested counts how many times the intruding timer got to call tick while the outer tick was
    // still inside the time-out.
    int nested = 0;
    QTimer intruder;
    QObject::connect(&intruder, &QTimer::timeout, [&] {
        ++nested;
        p.tick();
    });
    // A zero-interval timer fires on every pass of any event loop, so each pause and each box
    // inside the time-out offers a chance to re-enter.
    intruder.start(0); // every pass of the time-out's event loops
    p.tick();
    intruder.stop();

    // One box only: none of the nested ticks started a second time-out.
    QCOMPARE(watcher->boxTexts(), QStringList{timeOutText});
    QVERIFY2(nested >= 10, "the time-out ran no event loop long enough to test");
    QCOMPARE(p.status(), QStringLiteral("ready"));
    QCOMPARE(p.counter(), -1);
}

void TestProtocol::ticksChangeNothing_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("closePort");

    // Only the exact status "working" with an open port counts. Other statuses, "Working" in a
    // different case, and "erasing" with no dialog shown all leave counter 10 and the status as
    // they were for 200 ticks.
    QTest::newRow("complete") << "complete" << false;
    QTest::newRow("ready") << "ready" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("erasing without dialog") << "erasing" << false;
    QTest::newRow("Working") << "Working" << false;
    QTest::newRow("working, port closed") << "working" << true;
}

void TestProtocol::ticksChangeNothing()
{
    QFETCH(QString, status);
    QFETCH(bool, closePort);

    MainWindowProbe &p = *quietRig().probe;
    if (closePort)
        p.serial().close();
    p.status() = status;
    setCounter(p, 10);
    for (int i = 0; i < 200; ++i)
        p.tick();
    QCOMPARE(p.counter(), 10);
    QCOMPARE(p.status(), status);
    QVERIFY(watcher->boxes().isEmpty());
}

void TestProtocol::erasingTickAdvancesDialog()
{
    MainWindowProbe &p = *quietRig().probe;
    // The dialog's maximum is 19, the count of ticks the erase dialog climbs through.
    p.showProgress(QStringLiteral("Erasing memory"), 19);
    QProgressDialog *dialog = p.pd();
    QVERIFY(dialog);
    p.status() = QStringLiteral("erasing");
    setCounter(p, 37);

    for (int i = 0; i < 19; ++i)
        p.tick();
    // Nineteen ticks leave the value at 18, one below the maximum.
    QCOMPARE(dialog->value(), 18);
    QVERIFY(dialog->isVisible());
    // QProgressDialog resets to -1 and hides by default when its value reaches the maximum.
    p.tick(); // the twentieth reaches the maximum: the dialog resets and hides
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->value(), -1);
    QCOMPARE(p.pd(), dialog);
    p.tick(); // and goes on counting, hidden
    QCOMPARE(dialog->value(), 0);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(p.status(), QStringLiteral("erasing"));
    // An erasing tick moves only the dialog, never the counter, so the erase cannot time out this
    // way.
    QCOMPARE(p.counter(), 37);
    QVERIFY(watcher->boxes().isEmpty());
}

// A "#StartErase" that comes in place of the answer to an upload's line or
// to the download's "#down" at 115200 leaves the status "erasing". The tick
// then advances that operation's dialog; once it is past 20 the count runs
// and the operation ends in the time-out. A real erase's dialog resets
// itself at 19, so an erase never times out.
void TestProtocol::strayStartErase_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("upload") << "upload" << true;
    QTest::newRow("download's #connect wait") << "download" << true;
    QTest::newRow("erase that never completes") << "erase" << false;
}

void TestProtocol::strayStartErase()
{
    QFETCH(QString, operation);
    QFETCH(bool, timesOut);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three short firmware lines written through Firmware::encode; the QCOMPARE expects the
    // encoded file to be exactly as long as the plain text.
    const QByteArray firmware("@L0001 0A0B\n@L0002 0C0D\n@L0003 0E0F\n");
    QFile file(dir.filePath(QStringLiteral("stray.hex")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Firmware::encode(firmware)), qint64(firmware.size()));
    file.close();

    SimLogger::Config c;
    // Replaces the replies to every command received at 115200 with "#StartErase", while commands
    // at 4800 are answered normally, so the start-up Check Info still completes.
    c.answerInstead = [](const std::string &, unsigned speed, std::vector<std::string> &replies) {
        if (speed != 115200)
            return false;
        replies = {"#StartErase"};
        return true;
    };
    // An hour-long erase means the erase row never gets its completion within the test.
    c.eraseTime = std::chrono::hours(1);
    Rig rig(c);
    MainWindowProbe &p = *rig.probe;
    // Waits for the start-up Check Info to finish, so the stray signal counted next belongs to the
    // chosen operation.
    QTRY_COMPARE(p.status(), QStringLiteral("complete")); // the start-up Check Info
    QSignalSpy stray(&p.w, &MainWindow::found_starterase);

    if (operation == QLatin1String("upload")) {
        p.ui()->groupBox_5->setChecked(true); // unfolds the firmware panel
        p.ui()->lineEdit_firmware_upgrade_path->setText(file.fileName());
        p.ui()->firmware_upgrade_pushButton->click();
    } else if (operation == QLatin1String("download")) {
        p.ui()->lineEdit_Gps_Data_path->setEditText(dir.path());
        p.ui()->download_pushButton->click();
    } else {
        // The erase first asks for confirmation; Yes lets it send its command.
        watcher->answerNextBox(QMessageBox::Yes);
        p.ui()->erase_memory_pushButton->click();
    }
    // Up to 60 s for exactly one stray "#StartErase", which leaves the status "erasing".
    QTRY_VERIFY_WITH_TIMEOUT(stray.count() == 1, 60000);
    QCOMPARE(p.status(), QStringLiteral("erasing"));
    const QPointer<QProgressDialog> dialog = p.pd();
    QVERIFY(dialog);
    const int boxesBefore = watcher->boxes().size();

    int ticks = 0;
    // Ticks until a new box appears, capped at 300, which is enough for the dialog's climb plus a
    // full count of 50.
    while (watcher->boxes().size() == boxesBefore && ticks < 300) {
        p.tick();
        ++ticks;
    }

    if (timesOut) {
        QCOMPARE(watcher->boxes().size(), boxesBefore + 1);
        QCOMPARE(watcher->boxTexts().last(), timeOutText);
        QVERIFY(!p.pd());
        QVERIFY(!p.serial().isOpen());
        QCOMPARE(p.status(), QStringLiteral("ready"));
        // The dialog climbed past 20 first, then the whole count ran.
        QVERIFY2(ticks > 50, qPrintable(QString::number(ticks)));
    } else {
        QCOMPARE(watcher->boxes().size(), boxesBefore);
        QCOMPARE(p.status(), QStringLiteral("erasing"));
        // The same dialog object is still held, hidden and reset, and the port stays open.
        QCOMPARE(p.pd(), dialog.data());
        QVERIFY(p.serial().isOpen());
    }
}

// ------------------------------------------------------- start-up, end to end

void TestProtocol::startUpShowsVersionAndMemory()
{
    SimLogger::Config c;
    // Spaces around the version must be trimmed for the label: "KV-100 2.0". The memory bar is
    // expected to show the used part, 4096 - 1000 = 3096.
    c.version = "  KV-100 2.0  ";
    c.freeKB = 1000;
    c.totalKB = 4096;
    Rig rig(c);
    MainWindowProbe &p = *rig.probe;
    // The constructor's Check Info went out before the window's signals
    // were connected; the replies arrive once the loop runs.
    QCOMPARE(p.status(), QString());
    QTRY_COMPARE(p.ui()->flashmemory_label->text(), QStringLiteral("Free:  1000KB    Total:  4096KB"));
    QCOMPARE(p.ui()->version_label->text(), QStringLiteral("KV-100 2.0"));
    QCOMPARE(p.ui()->flashmemory_progressBar->maximum(), 4096);
    QCOMPARE(p.ui()->flashmemory_progressBar->value(), 3096);
    QCOMPARE(p.status(), QStringLiteral("complete"));
    QCOMPARE(p.counter(), -1);

    const auto ver = rig.sim.received("#ver\n");
    QCOMPARE(int(ver.size()), 1);
    QCOMPARE(ver[0].speed, 4800u);
    QVERIFY(ver[0].answered);
    // The single "#ver" is the only command the logger received, so the memory figures came in the
    // same exchange.
    QCOMPARE(int(rig.sim.received().size()), 1);
    QVERIFY(watcher->boxes().isEmpty());
}

void TestProtocol::silentLoggerAtStartUpNeverTimesOut()
{
    Rig rig(silentLogger());
    MainWindowProbe &p = *rig.probe;
    QVERIFY(rig.sim.waitForReceived(1, 30s)); // the start-up's "#ver"
    // Lets any pending event run before the ticks, so a late reply or status event would already
    // have had its effect.
    QCoreApplication::processEvents();
    // More ticks than any count needs to run out.
    for (int i = 0; i < 120; ++i)
        p.tick();
    QVERIFY(watcher->boxes().isEmpty());
    // The start-up command's status event is lost, so the status stays empty and no tick counts
    // towards a time-out.
    QCOMPARE(p.status(), QString());
    QCOMPARE(p.counter(), -1);
    QVERIFY(p.serial().isOpen());
    QCOMPARE(int(rig.sim.received("#ver\n").size()), 1);
}

void TestProtocol::checkInfoEndToEnd()
{
    SimLogger::Config c;
    c.silent = true; // not at start-up
    Rig rig(c);
    MainWindowProbe &p = *rig.probe;
    QVERIFY(rig.sim.waitForReceived(1, 2s));

    // The logger is made to answer from now on, 100 ms late, in pieces and with a bare "\n"
    // ending, to check that the window puts lines back together.
    rig.sim.update([](SimLogger::Config &c) {
        c.silent = false;
        c.version = " 3.1.4\t";
        c.freeKB = 1234;
        c.totalKB = 8192;
        c.replyDelay = 100ms;
        c.splitReplies = true;
        c.lineEnding = "\n";
    });
    QSignalSpy verLines(&p.w, &MainWindow::found_ver);
    QSignalSpy memLines(&p.w, &MainWindow::found_mem);
    QTest::mouseClick(p.ui()->checkinfo_pushButton_, Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(p.ui()->flashmemory_label->text(), QStringLiteral("Free:  1234KB    Total:  8192KB"),
                              60000);
    // The raw line keeps " 3.1.4\t", while the label shows it trimmed to "3.1.4". The bar's value
    // is 8192 - 1234 = 6958.
    QCOMPARE(p.ui()->version_label->text(), QStringLiteral("3.1.4"));
    QCOMPARE(p.ui()->flashmemory_progressBar->maximum(), 8192);
    QCOMPARE(p.ui()->flashmemory_progressBar->value(), 8192 - 1234);
    // The replies came torn into pieces; the lines arrive whole.
    QCOMPARE(verLines.size(), 1);
    QCOMPARE(verLines[0][0].toString(), QStringLiteral("#Ver: 3.1.4\t"));
    QCOMPARE(memLines.size(), 1);
    QCOMPARE(memLines[0][0].toString(), QStringLiteral("#mem:1234KB of 8192KB"));
    QCOMPARE(p.freeKB(), 1234);
    QCOMPARE(p.totalKB(), 8192);
    QCOMPARE(p.status(), QStringLiteral("complete"));
    QCOMPARE(p.counter(), -1);

    const auto ver2 = rig.sim.received("#ver\n");
    QCOMPARE(int(ver2.size()), 2);
    QCOMPARE(ver2[1].speed, 4800u);
    QVERIFY(ver2[1].answered);
    // The start-up "#ver" and the one from the button are the only commands received.
    QCOMPARE(int(rig.sim.received().size()), 2); // nothing but the two commands
    QVERIFY(watcher->boxes().isEmpty());
}

// Real time: the ticks of the window's own timer count the silence.
void TestProtocol::silentCheckInfoTimesOutAfterTenSeconds()
{
    Rig rig(silentLogger());
    MainWindowProbe &p = *rig.probe;
    QVERIFY(rig.sim.waitForReceived(1, 2s));

    Clock::time_point commandAt{}, fullAt{};
    // Records when the "working" event for "#ver" arrives, as the start of the counted silence.
    QObject::connect(&p.w, &MainWindow::do_waitting, [&](const QString &flag, const QString &sender) {
        if (flag == QLatin1String("working") && sender == QLatin1String("#ver"))
            commandAt = Clock::now();
    });
    // The tick that makes 50 starts the time-out.
    QObject::connect(p.ui()->progressBar_MaxTimeOut, &QProgressBar::valueChanged, [&](int value) {
        if (value == 50 && fullAt == Clock::time_point{})
            fullAt = Clock::now();
    });

    // checkInfo must return true and start the count at 0 at once.
    QVERIFY(p.checkInfo());
    QVERIFY(commandAt != Clock::time_point{});
    QCOMPARE(p.counter(), 0);
    // Up to 120 s for the time-out box, in real time driven by the window's own timer.
    QVERIFY(watcher->waitForDialogs(1, 120000));

    QCOMPARE(watcher->boxTexts(), QStringList{timeOutText});
    QVERIFY(fullAt != Clock::time_point{});
    // The bound below is 200 ms under 50 × 200 ms = 10 000 ms.
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(fullAt - commandAt);
    qDebug() << "time-out" << after.count() << "ms after the command";
    // 50 ticks of at least 200 ms after the command; a busy machine only
    // delays them.
    QVERIFY2(after >= 9800ms, qPrintable(QString::number(after.count())));
    QTRY_COMPARE(p.status(), QStringLiteral("ready"));
    QVERIFY(!p.serial().isOpen());
}

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
