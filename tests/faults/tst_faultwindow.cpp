// Faults a real cable and a real device produce, through the real window,
// serial link and pseudo-terminal, against the simulated logger: the device
// lost mid-download or mid-upload, line noise, and day files that cannot be
// written.
#include "exchangetest.h"
#include "faulttest.h"
#include "firmwarefiles.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "nmeagen.h"
#include "simlogger.h"
#include "waituntil.h"
#include "windowwaits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Runs an action whenever a message box is about to show.
class FolderFixer : public QObject
{
public:
    explicit FolderFixer(std::function<void()> onBox) : onBox(std::move(onBox))
    {
        qApp->installEventFilter(this);
    }
    ~FolderFixer() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            onBox();
        return false;
    }

private:
    std::function<void()> onBox;
};

} // namespace

using namespace exchangetest;
using namespace faulttest;
using namespace windowwaits;

namespace {

// The window traces every line it receives; with megabyte lines that is
// only noise here, so debug output is dropped (FAULTTEST_TRACE=1 shows
// the short lines).
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        if (type == QtInfoMsg || (qEnvironmentVariableIsSet("FAULTTEST_TRACE") && text.size() < 300))
            fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    if (text.contains("propagateSizeHints") || text.contains("connectSlotsByName"))
        return;
    fprintf(stderr, "%s\n", qPrintable(text.left(500)));
}

QByteArray bytesOf(const std::string &s) { return QByteArray::fromStdString(s); }

// Counts the data lines the window has handled, in order: it is connected
// after the window's own slot, so it runs after it for each line.
class HandledLines
{
public:
    HandledLines(QAsyncSerial &link, const std::vector<std::string> &lines) : lines(lines)
    {
        QObject::connect(&link, &QAsyncSerial::lineReceived, &receiver, [this](const QString &line) {
            if (count < this->lines.size() && line == QString::fromStdString(this->lines[count]))
                ++count;
        });
    }
    operator size_t() const { return count; }

private:
    const std::vector<std::string> &lines;
    size_t count = 0;
    QObject receiver;
};
QString nameOf(const nmeagen::DayFile &f) { return QString::fromStdString(f.name); }

nmeagen::Log threeDays(uint64_t seed, int fixesPerDay)
{
    nmeagen::Options o;
    o.seed = seed;
    o.days = 3;
    o.fixesPerDay = fixesPerDay;
    return nmeagen::generate(o);
}

// The data line on which a day file begins: the window writes the file
// before it when it handles this line.
size_t lineStarting(const nmeagen::Log &log, size_t day)
{
    const std::string &content = log.files[day].content;
    const std::string first = content.substr(0, content.find("\r\n"));
    for (size_t i = 0; i < log.lines.size(); ++i)
        if (log.lines[i].find(first) != std::string::npos)
            return i;
    return log.lines.size();
}

} // namespace

class TestFaultWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loggerLostMidExchange_data();
    void loggerLostMidExchange();
    void lostLinkEndsWithinASecondOfTicks_data();
    void lostLinkEndsWithinASecondOfTicks();
    void noiseDuringDownload();
    void saveFailures_data();
    void saveFailures();
    void saveFailureBoxHeldOpen_data();
    void saveFailureBoxHeldOpen();

private:
    std::unique_ptr<MainWindow> newWindow(SimLogger &sim);
    void usePort(SimLogger &sim);
    QString writeFirmware(const QList<QByteArray> &lines);

    QTemporaryDir settingsDir;
    QTemporaryDir firmwareDir;
    QList<QextPortInfo> ports;
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<QTemporaryDir> data;
};

void TestFaultWindow::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QVERIFY(firmwareDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QextSerialEnumerator::setPortSource([this] { return ports; });
    qInstallMessageHandler(quietHandler);
}

void TestFaultWindow::init()
{
    watcher = std::make_unique<ModalWatcher>();
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
}

void TestFaultWindow::cleanup()
{
    data.reset();
    watcher.reset();
    ports.clear();
}

void TestFaultWindow::usePort(SimLogger &sim)
{
    ports = {portOf(sim)};
}

QString TestFaultWindow::writeFirmware(const QList<QByteArray> &lines)
{
    const QString path = firmwarefiles::write(firmwareDir, "firmware.hex", lines);
    if (path.isEmpty())
        qFatal("cannot write the firmware file");
    return path;
}

// Null if the start-up Check Info got no answer.
std::unique_ptr<MainWindow> TestFaultWindow::newWindow(SimLogger &sim)
{
    usePort(sim);
    auto w = std::make_unique<MainWindow>();
    w->show();
    MainWindowProbe p(*w);
    // The start-up Check Info's replies are handled once events run.
    if (!waitFor([&] { return p.totalKB() > 0; }))
        return nullptr;
    p.ui()->lineEdit_Gps_Data_path->setEditText(data->path());
    return w;
}

// ---------------------------------------------------------------------------
// The logger lost in the middle of a download or an upload: the exchange
// ends with one box, and a new logger works for everything.

void TestFaultWindow::loggerLostMidExchange_data()
{
    QTest::addColumn<bool>("upload");      // else a download
    QTest::addColumn<bool>("streaming");   // download: lines still in flight at the unplug
    QTest::addColumn<bool>("removalSeen");
    // Removal seen: the port goes from the list as the cable comes out, as
    // with a USB bridge pulled out, and another device is plugged in.
    // Without it only the failed link tells (the logger died, or the same
    // port name comes back), and the new device is found under the old name.
    QTest::newRow("download streaming, removal seen") << false << true << true;
    QTest::newRow("download quiet, link fails alone") << false << false << false;
    QTest::newRow("upload, removal seen") << true << false << true;
    QTest::newRow("upload, link fails alone") << true << false << false;
}

void TestFaultWindow::loggerLostMidExchange()
{
    QFETCH(bool, upload);
    QFETCH(bool, streaming);
    QFETCH(bool, removalSeen);
    const nmeagen::Log log = threeDays(42, 200);
    QCOMPARE(int(log.files.size()), 3);
    const QList<QByteArray> firmware = firmwarefiles::lines(6);

    // The simulated logger decides where the cable comes out. An upload
    // loses it as its third line arrives. A download loses it inside the
    // second day, after the window has handled the line that begins it and
    // so written the first day: streaming, the logger holds a third of the
    // way into the day until the window has caught up, then sends on and
    // pulls the cable two thirds in, whatever the window has read by then;
    // quiet, it stops a third of the way in and the test pulls it.
    const size_t secondDay = lineStarting(log, 1);
    const size_t thirdDay = lineStarting(log, 2);
    QVERIFY(secondDay > 0 && thirdDay < log.lines.size() && thirdDay - secondDay > 30);
    const size_t caughtUp = secondDay + (thirdDay - secondDay) / 3;
    SimLogger::Config c;
    if (upload) {
        c.unplugAtFirmwareLine = 3;
    } else {
        c.dataLines = log.lines;
        if (streaming) {
            c.holdAfterDataLines = caughtUp;
            c.unplugAfterDataLines = secondDay + (thirdDay - secondDay) * 2 / 3;
        } else {
            c.silentAfterDataLines = caughtUp;
        }
    }
    SimLogger sim(c);
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    p.ui()->groupBox_5->setChecked(true); // the firmware panel, unfolded as the user does
    watcher->clear();

    HandledLines handled(p.serial(), log.lines);

    if (upload) {
        p.ui()->lineEdit_firmware_upgrade_path->setText(writeFirmware(firmware));
        p.ui()->firmware_upgrade_pushButton->click();
        // Each "@lok" must be handled for the next line to go out.
        QVERIFY(waitFor([&] { return sim.waitForUnplugged(std::chrono::milliseconds(0)); }));
        QVERIFY(p.pd());
    } else {
        p.ui()->download_pushButton->click();
        QVERIFY(waitFor([&] { return handled >= caughtUp; }));
        const QString first = data->filePath(nameOf(log.files[0]));
        QCOMPARE(QFileInfo(first).size(), qint64(log.files[0].content.size()));
        QVERIFY(p.downloading());
        QVERIFY(p.pd());

        if (streaming) {
            QVERIFY(sim.release());
            QVERIFY(sim.waitForUnplugged(std::chrono::milliseconds(hangMs)));
            std::string upToUnplug;
            for (size_t i = 0; i < c.unplugAfterDataLines; ++i)
                upToUnplug += log.lines[i] + c.lineEnding;
            QVERIFY(sim.sent().size() > upToUnplug.size());
            QVERIFY(sim.sent().compare(sim.sent().size() - upToUnplug.size(), upToUnplug.size(), upToUnplug)
                    == 0);
        } else {
            sim.unplug();
        }
        QVERIFY(sim.sent().find("#downcomplete") == std::string::npos); // truly mid-download
    }
    QVERIFY(watcher->boxes().isEmpty());

    TickCounter windowTicks(w.get());
    std::unique_ptr<WhenThen> lateClick;
    if (removalSeen) {
        // The port goes from the list, whether or not the link has noticed
        // yet: the exchange ends, and the refresh's Check Info finds no port.
        ports.clear();
        p.enumerator()->rescan();
    } else {
        // Only the link tells. Until its thread has seen the failure, no
        // event runs, so no tick can act on a link that still looks fine.
        // While the window then stops the port, a click on Check Info is
        // dropped: the lost exchange's one box stays the only one.
        lateClick = std::make_unique<WhenThen>(
            [&] { return !p.serial().isOpen() && watcher->boxes().isEmpty(); },
            [&] { p.ui()->checkinfo_pushButton_->click(); });
        QVERIFY(waitUntil([&] { return p.serial().hasError(); }, std::chrono::milliseconds(hangMs)));
        QVERIFY(p.serial().isOpen());
    }
    QVERIFY(waitFor([&] { return !watcher->boxes().isEmpty(); }));
    // One box, however many ticks follow.
    QVERIFY(windowTicks.waitForTicks(10));
    QCOMPARE(watcher->boxTexts(), QStringList{"Please check the usb cable."});
    QCOMPARE(watcher->boxes().first().icon, int(QMessageBox::Critical));
    QVERIFY(!lateClick || lateClick->done);

    // The exchange has ended as a time-out ends it.
    QVERIFY(!p.pd());
    QVERIFY(!p.downloading());
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.expectedBytes(), 0);
    QCOMPARE(p.status(), QStringLiteral("ready"));
    QVERIFY(!p.serial().isOpen());
    if (removalSeen)
        QCOMPARE(p.ui()->portName_comboBox->count(), 0);

    if (upload) {
        // Three lines went out and reached the logger; the file is closed.
        int lines = 0;
        for (const SimLogger::Received &r : sim.received())
            if (r.speed == 115200)
                ++lines;
        QCOMPARE(lines, 3);
        QVERIFY(p.firmwareFile() && !p.firmwareFile()->isOpen());
    }
    // The day written before the unplug is intact, and nothing else was
    // written: the unfinished second day is in no file.
    Files got = filesIn(data->path());
    if (upload) {
        QVERIFY(got.isEmpty());
    } else {
        QCOMPARE(got.keys(), QStringList{nameOf(log.files[0])});
        QVERIFY(got.first() == bytesOf(log.files[0].content));
    }

    // A new device in place of the old one. Without a removal its
    // pseudo-terminal may well get the old one's name, which a rescan cannot
    // tell from no change, so the port list is refreshed directly. The rescan
    // brings the enumerator's list in line, so that its polling does not
    // refresh again in the middle of what follows.
    SimLogger::Config c2;
    c2.version = "KV-200 2.1.0";
    nmeagen::Options o2;
    o2.seed = 7;
    o2.days = 2;
    o2.fixesPerDay = 30;
    o2.month = 7;
    const nmeagen::Log log2 = nmeagen::generate(o2);
    c2.dataLines = log2.lines;
    c2.firmwareLineCount = size_t(firmware.size());
    SimLogger sim2(c2);
    // Settled once the last "#ver" the window sent has been answered: the
    // refresh and the rescan may each run a Check Info, and the replies to
    // one that the next one's reopening cut off are lost, as with a real
    // port. Both calls below run their Check Infos to the write before they
    // return, so none is still to come.
    size_t asking = 0;
    bool answered = false; // a "#mem:" handled since the last "#ver" went out
    QObject sink; // replies still queued at the end go with it
    connect(w.get(), &MainWindow::do_waitting, &sink, [&](const QString &, const QString &sender) {
        if (sender == QLatin1String("#ver")) {
            ++asking;
            answered = false;
        }
    });
    connect(&p.serial(), &QAsyncSerial::lineReceived, &sink, [&](const QString &line) {
        if (line.startsWith("#mem:"))
            answered = true;
    });
    usePort(sim2);
    if (!removalSeen)
        p.refreshPorts();
    p.enumerator()->rescan();

    QVERIFY(waitFor([&] {
        return asking > 0 && sim2.received("#ver\n").size() == asking && sim2.waitUntilIdle(std::chrono::milliseconds(0))
               && answered;
    }));
    sink.disconnect();
    QCOMPARE(p.ui()->version_label->text(), QStringLiteral("KV-200 2.1.0"));
    QCOMPARE(p.status(), QStringLiteral("complete"));
    QVERIFY(!sim2.received("#ver\n").empty());
    QCOMPARE(sim2.received("#ver\n").front().speed, 4800u);
    QVERIFY(p.serial().isOpen());
    QVERIFY(!p.serial().hasError());
    QCOMPARE(p.ui()->portName_comboBox->currentText(), "    " + QString::fromStdString(sim2.portPath()));

    // It erases: its replies are the erase's, not data lines.
    watcher->clear();
    watcher->answerNextBox(QMessageBox::Yes);
    p.ui()->erase_memory_pushButton->click();
    QVERIFY(watcher->waitForDialogs(2, hangMs));
    QCOMPARE(watcher->boxTexts(), QStringList({QString(), "Erase memory completed!"}));
    QVERIFY(waitFor([&] { return p.status() == "complete" && !p.pd(); }));
    QCOMPARE(int(sim2.received("#erase\n").size()), 1);

    // It takes a whole firmware file, every line once.
    watcher->clear();
    p.ui()->lineEdit_firmware_upgrade_path->setText(writeFirmware(firmware));
    p.ui()->firmware_upgrade_pushButton->click();
    QVERIFY(watcher->waitForDialogs(1, hangMs));
    QCOMPARE(watcher->boxTexts(), QStringList{"Firmware updating finished!"});
    QList<QByteArray> sent;
    for (const SimLogger::Received &r : sim2.received())
        if (r.speed == 115200)
            sent << QByteArray::fromStdString(r.bytes);
    QCOMPARE(sent, firmware);

    // And it downloads in full.
    QTemporaryDir data2;
    p.ui()->lineEdit_Gps_Data_path->setEditText(data2.path());
    watcher->clear();
    p.ui()->download_pushButton->click();
    QVERIFY(watcher->waitForDialogs(1, hangMs));
    QCOMPARE(watcher->boxTexts(), QStringList{savedText});
    got = filesIn(data2.path());
    QCOMPARE(got.size(), 2);
    for (const nmeagen::DayFile &f : log2.files)
        QVERIFY(got.value(nameOf(f)) == bytesOf(f.content));

    // The first device's day file is still as it was.
    if (!upload) {
        got = filesIn(data->path());
        QVERIFY(got.value(nameOf(log.files[0])) == bytesOf(log.files[0].content));
    }
    w.reset(); // before its logger goes
}
// Only the link tells, and the window's ticks count the grace: the
// exchange ends on the fifth tick after the failure is seen, about a
// second, and with one box, whenever the port's removal comes after that.
void TestFaultWindow::lostLinkEndsWithinASecondOfTicks_data()
{
    QTest::addColumn<QString>("removal"); // "none", "in the ending", "after the ending"
    QTest::newRow("no removal") << "none";
    QTest::newRow("removal seen in the ending's pauses") << "in the ending";
    QTest::newRow("removal seen after the ending") << "after the ending";
}

void TestFaultWindow::lostLinkEndsWithinASecondOfTicks()
{
    QFETCH(QString, removal);
    const nmeagen::Log log = threeDays(8, 60);
    SimLogger::Config c;
    c.dataLines = log.lines;
    c.silentAfterDataLines = log.lines.size() / 2;
    SimLogger sim(c);
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    watcher->clear();

    HandledLines handled(p.serial(), log.lines);
    p.ui()->download_pushButton->click();
    QVERIFY(waitFor([&] { return handled >= c.silentAfterDataLines; }));
    QVERIFY(p.downloading() && p.pd());
    sim.unplug();
    // No event runs from here on but in the ticks the test makes itself.
    QVERIFY(waitUntil([&] { return p.serial().hasError(); }, std::chrono::milliseconds(hangMs)));

    std::unique_ptr<WhenThen> removeInTheEnding;
    if (removal == "in the ending")
        removeInTheEnding = std::make_unique<WhenThen>(
            [&] { return p.exchange().phase() == Exchange::Phase::Ending; },
            [&] {
                ports.clear();
                p.enumerator()->rescan();
            });
    const int graceTicks = 5; // about a second
    for (int i = 1; i < graceTicks; ++i) {
        p.tick();
        QVERIFY(watcher->boxes().isEmpty());
        QVERIFY(p.exchange().running());
    }
    p.tick();
    QCOMPARE(watcher->boxTexts(), QStringList{"Please check the usb cable."});
    QVERIFY(!p.exchange().running());
    QVERIFY(!p.pd());
    QVERIFY(!p.serial().isOpen());
    QCOMPARE(p.status(), QStringLiteral("ready"));
    QVERIFY(!removeInTheEnding || removeInTheEnding->done);

    if (removal == "after the ending") {
        ports.clear();
        p.enumerator()->rescan();
    }
    // Whatever the refill and the ticks still do, the box stays the only one.
    QVERIFY(TickCounter(w.get()).waitForTicks(10));
    QCOMPARE(watcher->boxTexts(), QStringList{"Please check the usb cable."});
    QCOMPARE(p.ui()->portName_comboBox->count(), removal == "none" ? 1 : 0);
    QCOMPARE(filesIn(data->path()).keys(), QStringList{nameOf(log.files[0])});
    QVERIFY(filesIn(data->path()).first() == bytesOf(log.files[0].content));
}

// ---------------------------------------------------------------------------
// Noise on the line while a download runs.

void TestFaultWindow::noiseDuringDownload()
{
    const nmeagen::Log log = threeDays(99, 150);
    std::mt19937_64 rng(20240611);

    // Between the data lines: random bytes (line feeds included), the
    // logger's own lines as a receiver at the wrong speed decodes them, and
    // megabyte runs without a line feed. Some noise stands on lines of its
    // own, some runs straight into the next data line.
    std::vector<std::string> lines;
    size_t noiseBytes = 0;
    int longLines = 0;
    const size_t megabyte = 1 << 20;
    for (size_t i = 0; i < log.lines.size(); ++i) {
        std::string line = log.lines[i];
        if (i % 25 == 7) {
            std::string noise;
            switch ((i / 25) % 4) {
            case 0:
                noise = randomBytes(rng, 1 + rng() % 600, true);
                break;
            case 1:
                noise = misclocked(log.lines[i], 4800, 115200); // the logger still at 4800
                break;
            case 2:
                noise = misclocked(log.lines[i] + "\r\n" + log.lines[i], 230400, 115200);
                break;
            case 3:
                noise = misclocked(randomBytes(rng, 200, true), 57600, 115200);
                break;
            }
            noiseBytes += noise.size();
            if (rng() % 2)
                lines.push_back(noise);
            else
                line = noise + line;
        }
        if (i == log.lines.size() / 5 || i == log.lines.size() / 2 || i == log.lines.size() * 4 / 5) {
            lines.push_back(randomBytes(rng, megabyte, false));
            noiseBytes += megabyte;
            ++longLines;
        }
        lines.push_back(line);
    }
    QCOMPARE(longLines, 3);

    SimLogger::Config c;
    c.dataLines = lines;
    SimLogger sim(c);
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);

    // The longest text the link ever raises, seen on its own thread.
    std::atomic<int> longest{0};
    QObject longestWatch; // goes before `longest` does
    connect(&p.serial(), &QAsyncSerial::lineReceived, &longestWatch,
            [&](const QString &line) {
                if (line.size() > longest)
                    longest = line.size();
            },
            Qt::DirectConnection);

    // What start-up left to do is done before memory is measured.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t heapAtStart = heapInUse();
    const size_t rssAtStart = residentBytes();
    size_t heapPeak = heapAtStart;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { heapPeak = std::max(heapPeak, heapInUse()); });
    sampler.start(5);

    p.ui()->download_pushButton->click();
    QVERIFY(watcher->waitForDialogs(1, 5 * hangMs));
    QVERIFY(waitFor([&] { return !p.downloading() && !p.pd(); }));
    sampler.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t heapAtEnd = heapInUse();
    // The simulator keeps a copy of all it sent, with a string's slack.
    const size_t simRecord = 2 * sim.sent().size();
    const size_t rssAtEnd = residentBytes();

    qInfo("noise: %zu bytes; longest line raised %d; heap %zu KB at start, peak +%lld KB, end +%lld KB;"
          " RSS +%lld KB",
          noiseBytes, int(longest), heapAtStart / 1024, (long long)(heapPeak - heapAtStart) / 1024,
          ((long long)heapAtEnd - (long long)heapAtStart) / 1024,
          ((long long)rssAtEnd - (long long)rssAtStart) / 1024);

    // Every valid sentence around the noise is saved, byte for byte.
    QCOMPARE(watcher->boxTexts(), QStringList{savedText});
    const Files got = filesIn(data->path());
    QCOMPARE(got.size(), int(log.files.size()));
    for (const nmeagen::DayFile &f : log.files)
        QVERIFY2(got.value(nameOf(f)) == bytesOf(f.content), f.name.c_str());

    // The link never held more than its bound of text without a line feed,
    // and memory stayed in proportion: the megabyte lines pass through,
    // they are not kept.
    QVERIFY(longest > 0);
    QVERIFY2(longest <= 64 * 1024, "the serial link raised a line beyond its bound");
    QVERIFY2(heapPeak - heapAtStart < size_t(64) << 20, "memory grew far beyond the data");
    QVERIFY2(heapAtEnd < heapAtStart + simRecord + (size_t(4) << 20), "the noise stayed in memory");
#ifndef FAULTTEST_ASAN
    // The sanitizer's quarantine makes the resident size meaningless there.
    QVERIFY2(rssAtEnd < rssAtStart + (size_t(128) << 20), "resident memory grew far beyond the data");
#endif
}

// ---------------------------------------------------------------------------
// Day files that cannot be written.
//
// The tests run as root here, and chmod does not stop root from writing, so
// the failures are made in ways that hold for every user:
// - a day file's name is a symbolic link to /dev/full: it opens, and every
//   write fails with "no space left on device";
// - a day file's name is taken by a folder: opening a folder for writing
//   fails;
// - the data folder text names a regular file: it passes the window's
//   presence test, and no file can be created below a regular file.

void TestFaultWindow::saveFailures_data()
{
    QTest::addColumn<QString>("breakage");  // "full", "folder" or "not a folder"
    QTest::addColumn<int>("brokenDay");     // the day file made unwritable; -1 = the data folder
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("first day on a full disk") << "full" << 0 << QStringList{saveFailedText, savedText};
    QTest::newRow("middle day's name taken by a folder") << "folder" << 1
                                                         << QStringList{saveFailedText, savedText};
    // The last day is written at "#downcomplete": a failure there must not
    // read "Data save finished!".
    QTest::newRow("last day on a full disk") << "full" << 2 << QStringList{saveFailedText};
    // Every file fails until the user points the window elsewhere; the test
    // does that as soon as the first box shows.
    QTest::newRow("data folder unwritable") << "not a folder" << -1
                                            << QStringList{saveFailedText, savedText};
}

void TestFaultWindow::saveFailures()
{
    QFETCH(QString, breakage);
    QFETCH(int, brokenDay);
    QFETCH(QStringList, boxes);
    if (breakage == "full" && !QFileInfo::exists("/dev/full"))
        QSKIP("no /dev/full");

    const nmeagen::Log log = threeDays(5, 80);
    QCOMPARE(int(log.files.size()), 3);

    SimLogger::Config c;
    c.dataLines = log.lines;
    c.bytesPerSecond = 100000; // paced, so the folder can be changed between two days
    SimLogger sim(c);
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    QComboBox *folder = p.ui()->lineEdit_Gps_Data_path;

    QString brokenPath;
    const QString regularFile = data->filePath("not-a-folder");
    const QString goodFolder = data->filePath("good");
    QVERIFY(QDir().mkpath(goodFolder));
    if (brokenDay >= 0) {
        brokenPath = data->filePath(nameOf(log.files[brokenDay]));
        if (breakage == "full")
            QVERIFY(QFile::link("/dev/full", brokenPath));
        else
            QVERIFY(QDir().mkpath(brokenPath));
        folder->setEditText(data->path());
    } else {
        QFile f(regularFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        folder->setEditText(regularFile);
    }

    // Points the window at a good folder the moment the first failure box
    // is shown: before its loop handles any further line, so no later day
    // can meet the broken folder, however slow the machine.
    bool fixed = false;
    FolderFixer fixFolder([&] {
        if (brokenDay >= 0 || fixed)
            return;
        folder->setEditText(goodFolder);
        fixed = true;
    });

    p.ui()->download_pushButton->click();
    QVERIFY(watcher->waitForDialogs(boxes.size(), hangMs));
    QVERIFY(waitFor([&] { return !p.downloading() && !p.pd(); }));
    // No further box comes while the window handles what is left.
    QVERIFY(TickCounter(w.get()).waitForTicks(3));
    QCOMPARE(watcher->boxTexts(), boxes);
    QCOMPARE(watcher->boxes()[0].title, QString("  "));
    QCOMPARE(watcher->boxes()[0].icon, int(QMessageBox::Critical));
    QCOMPARE(watcher->boxes()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Abort));

    // Every other day is saved, byte for byte; the broken day is in no file
    // and its sentences did not slip into the next one.
    const QString saved = brokenDay >= 0 ? data->path() : goodFolder;
    const Files got = filesIn(saved);
    QStringList expected;
    for (int day = 0; day < 3; ++day) {
        const nmeagen::DayFile &f = log.files[size_t(day)];
        if (day == brokenDay || (brokenDay < 0 && day == 0))
            continue;
        expected << nameOf(f);
        QVERIFY2(got.value(nameOf(f)) == bytesOf(f.content), f.name.c_str());
    }
    if (breakage == "full") {
        // The link is left in place, not replaced by a file.
        QVERIFY(QFileInfo(brokenPath).isSymLink());
        QCOMPARE(QFileInfo(brokenPath).symLinkTarget(), QString("/dev/full"));
        expected << nameOf(log.files[size_t(brokenDay)]);
    }
    expected.sort();
    QCOMPARE(got.keys(), expected);
    if (brokenDay < 0) {
        QVERIFY(fixed);
        QCOMPARE(QFileInfo(regularFile).size(), qint64(0));
    }

    // The window is ready for the next download: state reset, link usable.
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.expectedBytes(), 0);
    QVERIFY(p.serial().isOpen() && !p.serial().hasError());
}

// The first day file fails to save, in the middle of a data line that
// holds the next day's first sentences; its box stays open while the
// window handles the lines that follow. Closed in the middle of the
// download or after "Data save finished!", the box leaves every other day
// whole, in the folder the user put right meanwhile, and after that
// finish box nothing more is written.
void TestFaultWindow::saveFailureBoxHeldOpen_data()
{
    QTest::addColumn<bool>("afterTheFinish"); // else in the middle of the second day
    QTest::newRow("closed during the download") << false;
    QTest::newRow("closed after Data save finished!") << true;
}

void TestFaultWindow::saveFailureBoxHeldOpen()
{
    QFETCH(bool, afterTheFinish);
    nmeagen::Options o;
    o.seed = 21;
    o.days = 3;
    o.fixesPerDay = 60;
    o.prefixPercent = 0;    // so two lines joined read as their sentences
    o.emptyLinePercent = 0; // one after the other
    nmeagen::Log log = nmeagen::generate(o);
    QCOMPARE(int(log.files.size()), 3);
    // The line on which the second day begins goes on with the next ones.
    const size_t secondDay = lineStarting(log, 1);
    QVERIFY(secondDay + 3 < log.lines.size());
    log.lines[secondDay] += log.lines[secondDay + 1] + log.lines[secondDay + 2];
    log.lines.erase(log.lines.begin() + long(secondDay) + 1, log.lines.begin() + long(secondDay) + 3);
    const size_t thirdDay = lineStarting(log, 2);

    SimLogger::Config c;
    c.dataLines = log.lines;
    // The data stops halfway into the second day until the test goes on.
    c.holdAfterDataLines = secondDay + (thirdDay - secondDay) / 2;
    SimLogger sim(c);
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    QComboBox *folder = p.ui()->lineEdit_Gps_Data_path;
    const QString regularFile = data->filePath("not-a-folder");
    {
        QFile f(regularFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString goodFolder = data->filePath("good");
    QVERIFY(QDir().mkpath(goodFolder));
    folder->setEditText(regularFile);
    watcher->clear();
    watcher->holdNextBox(saveFailedText);

    // Put right as soon as the failure shows, before any further line.
    bool fixed = false;
    FolderFixer fixFolder([&] {
        if (!fixed) {
            folder->setEditText(goodFolder);
            fixed = true;
        }
    });
    HandledLines handled(p.serial(), log.lines);

    // The box's nested loop runs inside whatever loop the test waits in,
    // so the test acts from within it, at the first pass once the moment
    // has come.
    Files atTheFinish;
    std::unique_ptr<WhenThen> sendOn, close;
    if (afterTheFinish) {
        sendOn = std::make_unique<WhenThen>([&] { return watcher->holding(); }, [&] { sim.release(); });
        close = std::make_unique<WhenThen>(
            [&] { return watcher->boxTexts().contains(savedText) && !p.exchange().running(); },
            [&] {
                atTheFinish = filesIn(goodFolder);
                watcher->releaseHeld();
            });
    } else {
        // The lines up to the logger's hold are handled inside the box.
        close = std::make_unique<WhenThen>([&] { return watcher->holding() && handled >= c.holdAfterDataLines; },
                                           [&] { watcher->releaseHeld(); });
        sendOn = std::make_unique<WhenThen>([&] { return close->done && !boxShown(); }, [&] { sim.release(); });
    }

    p.ui()->download_pushButton->click();
    QVERIFY(waitFor([&] {
        return close->done && sendOn->done && watcher->boxTexts() == QStringList({saveFailedText, savedText})
               && !p.exchange().running() && !boxShown();
    }));
    QVERIFY(TickCounter(w.get()).waitForTicks(3));
    QCOMPARE(watcher->boxTexts(), QStringList({saveFailedText, savedText}));

    // The first day is in no file; the others are whole, and nowhere else.
    const Files got = filesIn(goodFolder);
    QCOMPARE(got.keys(), QStringList({nameOf(log.files[1]), nameOf(log.files[2])}));
    QVERIFY(got.value(nameOf(log.files[1])) == bytesOf(log.files[1].content));
    QVERIFY(got.value(nameOf(log.files[2])) == bytesOf(log.files[2].content));
    QCOMPARE(QFileInfo(regularFile).size(), qint64(0));
    if (afterTheFinish)
        QVERIFY(atTheFinish == got); // nothing was written after the finish box
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.savedIndex(), 0);
}

int main(int argc, char **argv)
{
    // A hang fails the test function instead of stalling the run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "200000");
    QApplication app(argc, argv);
    TestFaultWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faultwindow.moc"
