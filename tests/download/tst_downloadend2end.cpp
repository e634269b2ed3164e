// Whole downloads through the real window, serial link and pseudo-terminal,
// against the simulated logger.
#include "downloadtest.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "simlogger.h"
#include "waituntil.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

class TestDownloadEnd2End : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void threeDays_data();
    void threeDays();
    void linesKeepTheirOrderOnceTheDialogHandlesEvents();
    void aLineBeyondTheBoundKeepsEverySentence();
    void folderPickerChoosesTheFolder();
    void folderPickerCancelled();
    void loggerFallsSilent();

private:
    std::unique_ptr<MainWindow> newWindow(SimLogger &sim);
    // Runs a download into the data folder until its box has been shown
    // and it has ended.
    bool downloadToTheEnd(MainWindow &w);
    // Waits as long as it takes; the limit only stops a test that hangs.
    static bool waitFor(const std::function<bool()> &done, int hungAfterMs = 300000);

    QTemporaryDir settingsDir;
    QList<QextPortInfo> ports;
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<QTemporaryDir> data;
};

void TestDownloadEnd2End::initTestCase()
{
    QVERIFY2(QDateTime(QDate(2011, 6, 22), QTime(22, 30), Qt::UTC).toLocalTime().date() == QDate(2011, 6, 23),
             "TZ=Europe/Paris is not in effect: is tzdata installed (scripts/setup.sh)?");
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QextSerialEnumerator::setPortSource([this] { return ports; });
    TraceCatcher::install();
}

void TestDownloadEnd2End::init()
{
    watcher = std::make_unique<ModalWatcher>();
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    TraceCatcher::lines().clear();
}

void TestDownloadEnd2End::cleanup()
{
    data.reset();
    watcher.reset();
    ports.clear();
}

std::unique_ptr<MainWindow> TestDownloadEnd2End::newWindow(SimLogger &sim)
{
    QextPortInfo port;
    port.portName = QString::fromStdString(sim.portPath());
    port.vendorID = 0x10c4;
    ports = {port};
    auto w = std::make_unique<MainWindow>();
    w->show();
    // The start-up Check Info's replies are handled once events run; the
    // tests check that they were.
    MainWindowProbe p(*w);
    waitFor([&] { return p.totalKB() > 0; });
    return w;
}

bool TestDownloadEnd2End::downloadToTheEnd(MainWindow &w)
{
    MainWindowProbe p(w);
    p.ui()->lineEdit_Gps_Data_path->setEditText(data->path());
    p.ui()->download_pushButton->click();
    return watcher->waitForDialogs(1, 300000) && waitFor([&] { return !p.downloading() && !p.pd(); });
}

bool TestDownloadEnd2End::waitFor(const std::function<bool()> &done, int hungAfterMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < hungAfterMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void TestDownloadEnd2End::threeDays_data()
{
    QTest::addColumn<int>("startHour");
    QTest::addColumn<int>("secondsPerFix");
    QTest::addColumn<QStringList>("names"); // the day files, sorted

    // Each day's fixes, 20 minutes of them, lie within one date.
    QTest::newRow("mornings") << 8 << 1
                              << QStringList{"Korvane_2011-06-22-08-05-09.nmea", "Korvane_2011-06-23-08-12-31.nmea",
                                             "Korvane_2011-06-24-08-19-45.nmea"};
    // Each evening's fixes, 200 minutes of them, run past midnight UTC, the
    // logger's clock; in Paris, where the tests run, the local date changes
    // two hours earlier.
    QTest::newRow("evenings past midnight UTC")
        << 21 << 10
        << QStringList{"Korvane_2011-06-22-21-05-09.nmea", "Korvane_2011-06-23-00-00-09.nmea",
                       "Korvane_2011-06-24-00-00-01.nmea", "Korvane_2011-06-25-00-00-05.nmea"};
}

void TestDownloadEnd2End::threeDays()
{
    QFETCH(int, startHour);
    QFETCH(int, secondsPerFix);
    QFETCH(QStringList, names);
    nmeagen::Options o;
    o.seed = 20110622;
    o.days = 3;
    o.fixesPerDay = 1200;
    o.startHour = startHour;
    o.secondsPerFix = secondsPerFix;
    o.invalidFixes = true;
    const nmeagen::Log log = nmeagen::generate(o);
    QVERIFY(log.accepted.size() >= 10000);

    SimLogger::Config c;
    c.dataLines = log.lines;
    SimLogger sim(c);
    auto w = newWindow(sim);
    MainWindowProbe p(*w);
    QCOMPARE(p.totalKB(), 4096);
    QVERIFY(downloadToTheEnd(*w));

    QCOMPARE(watcher->boxTexts(), QStringList{"Data save finished!"});
    QCOMPARE(watcher->boxes()[0].title, QString(" "));

    // Exactly the day files the generator made, each as the logger
    // recorded the day.
    const Files got = filesIn(data->path());
    QStringList made;
    for (const nmeagen::DayFile &f : log.files)
        made << QString::fromStdString(f.name);
    made.sort();
    QCOMPARE(made, names);
    QCOMPARE(got.keys(), names);
    for (const nmeagen::DayFile &f : log.files)
        QVERIFY2(got.value(QString::fromStdString(f.name)) == QByteArray::fromStdString(f.content), f.name.c_str());

    // Their concatenation, in the order written, is every kept sentence.
    QByteArray all;
    for (const nmeagen::DayFile &f : log.files)
        all += got.value(QString::fromStdString(f.name));
    std::string accepted;
    for (const std::string &s : log.accepted)
        accepted += s;
    QVERIFY(all == QByteArray::fromStdString(accepted));

    // "#down\n" first at 4800, then at 115200, after Check Info's "#ver\n".
    const auto downs = sim.received("#down\n");
    QCOMPARE(downs.size(), size_t(2));
    QCOMPARE(downs[0].speed, 4800u);
    QCOMPARE(downs[1].speed, 115200u);
    QVERIFY(downs[0].answered && downs[1].answered);
    const auto all_ = sim.received();
    QVERIFY(all_.size() >= 3);
    QCOMPARE(all_[all_.size() - 3].bytes, std::string("#ver\n"));
    QCOMPARE(all_[all_.size() - 3].speed, 4800u);

    const QStringList &trace = TraceCatcher::lines();
    for (const char *line : {"true", "write #down to port", "write #down to port in open at 115200",
                             "Save Gps Data finish!"})
        QVERIFY2(trace.contains(line), line);
    QCOMPARE(p.expectedBytes(), 0);
    QVERIFY(p.sentences().isEmpty());
}

// The progress dialog is shown at once, but its setValue() handles the
// pending events only once a call finds the dialog standing for its minimum
// duration (or expecting to take longer): from then on the next data line
// can be handled inside the current one's setValue(). The logger holds its
// data until the dialog has stood that long, then the window meets the rest
// of the lines all queued at once; the day files must still be as recorded.
void TestDownloadEnd2End::linesKeepTheirOrderOnceTheDialogHandlesEvents()
{
    nmeagen::Options o;
    o.days = 2;
    o.fixesPerDay = 60; // a few hundred lines: well within what the link queues
    // Every line holds a kept sentence, so a line filed out of turn shows.
    o.malformedPercent = 0;
    o.emptyLinePercent = 0;
    const nmeagen::Log log = nmeagen::generate(o);
    QCOMPARE(int(log.files.size()), 2);

    const size_t held = 3;
    SimLogger::Config c;
    c.dataLines = log.lines;
    c.holdAfterDataLines = held;
    SimLogger sim(c);
    auto w = newWindow(sim);
    MainWindowProbe p(*w);
    QCOMPARE(p.totalKB(), 4096);
    p.ui()->lineEdit_Gps_Data_path->setEditText(data->path());

    // The data lines the window has handled: this slot runs after the
    // window's own for each line. The other one runs on the link's thread
    // as each line is queued for the window.
    size_t handled = 0;
    std::atomic<bool> allQueued{false};
    QObject lineCounter;
    connect(&p.serial(), &QAsyncSerial::lineReceived, &lineCounter, [&](const QString &line) {
        if (handled < log.lines.size() && line == QString::fromStdString(log.lines[handled]))
            ++handled;
    });
    connect(
        &p.serial(), &QAsyncSerial::lineReceived, &lineCounter,
        [&](const QString &line) {
            if (line.startsWith("#downcomplete"))
                allQueued = true;
        },
        Qt::DirectConnection);

    p.ui()->download_pushButton->click();
    QElapsedTimer standing; // started when the test first sees the dialog: no sooner than it was made
    QVERIFY(waitFor([&] {
        if (p.pd() && !standing.isValid())
            standing.start();
        return standing.isValid() && handled == held;
    }));
    QProgressDialog *dialog = p.pd();
    QVERIFY(dialog->isVisible());
    QVERIFY2(!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"),
             "GLib's dispatcher never hands a queued line to the dialog's setValue()");
    // Events wait meanwhile, so the window's timer counts no time-out.
    while (standing.elapsed() <= dialog->minimumDuration())
        QThread::msleep(10);

    QVERIFY(sim.release());
    QVERIFY(waitUntil([&] { return allQueued.load(); }, std::chrono::minutes(5)));
    QCOMPARE(p.pd(), dialog);

    QVERIFY(watcher->waitForDialogs(1, 300000));
    QVERIFY(waitFor([&] { return !p.downloading() && !p.pd(); }));
    QCOMPARE(watcher->boxTexts(), QStringList{"Data save finished!"});
    QCOMPARE(handled, log.lines.size());

    const Files got = filesIn(data->path());
    QCOMPARE(got.size(), 2);
    for (const nmeagen::DayFile &f : log.files)
        QVERIFY2(got.value(QString::fromStdString(f.name)) == QByteArray::fromStdString(f.content), f.name.c_str());
}

// A logger that ends no line between its sentences: the serial link cuts
// the 138,000 characters into pieces, and the day file still holds every
// sentence, in order.
void TestDownloadEnd2End::aLineBeyondTheBoundKeepsEverySentence()
{
    std::vector<std::string> sentences{nmeagen::gprmc(2011, 6, 22, 8, 5, 9, 0, 48.8566, 2.3522)};
    const std::string line = nmeagen::ggaLine(138000, {}, sentences);
    QCOMPARE(sentences.size(), size_t(2001));

    SimLogger::Config c;
    c.dataLines = {sentences.front(), line};
    SimLogger sim(c);
    auto w = newWindow(sim);
    QCOMPARE(MainWindowProbe(*w).totalKB(), 4096);
    QVERIFY(downloadToTheEnd(*w));
    QCOMPARE(watcher->boxTexts(), QStringList{"Data save finished!"});

    QByteArray expected;
    for (const std::string &sentence : sentences)
        expected += QByteArray::fromStdString(sentence) + "\r\n";
    const Files got = filesIn(data->path());
    QCOMPARE(got.keys(), QStringList{"Korvane_2011-06-22-08-05-09.nmea"});
    QCOMPARE(got.first().count('\n'), 2001);
    QVERIFY(got.first() == expected);
}

void TestDownloadEnd2End::folderPickerChoosesTheFolder()
{
    nmeagen::Options o;
    o.days = 2;
    o.fixesPerDay = 50;
    const nmeagen::Log log = nmeagen::generate(o);

    SimLogger::Config c;
    c.dataLines = log.lines;
    c.lineEnding = "\n";
    SimLogger sim(c);
    auto w = newWindow(sim);
    MainWindowProbe p(*w);
    QCOMPARE(p.totalKB(), 4096);
    QComboBox *combo = p.ui()->lineEdit_Gps_Data_path;
    combo->setEditText(data->filePath("missing"));

    QTemporaryDir chosen;
    watcher->answerNextPicker(chosen.path());
    p.ui()->download_pushButton->click();
    QVERIFY(watcher->waitForDialogs(2, 300000));
    QVERIFY(waitFor([&] { return !p.downloading() && !p.pd(); }));

    const ModalWatcher::Seen picker = watcher->seen()[0];
    QCOMPARE(picker.className, QString("QFileDialog"));
    QCOMPARE(picker.title, QString("Open Directory"));
    if (QDir("/home").exists())
        QCOMPARE(picker.text, QString("/home"));
    QVERIFY(picker.options & QFileDialog::ShowDirsOnly);
    QCOMPARE(watcher->boxTexts(), QStringList{"Data save finished!"});

    const QString native = QDir::toNativeSeparators(chosen.path());
    QCOMPARE(combo->itemText(0), native);
    QCOMPARE(combo->currentText(), native);
    QVERIFY(TraceCatcher::lines().contains("Gps Data Path no set "));
    QVERIFY(TraceCatcher::lines().contains("Gps Data Path set in " + native));

    const Files got = filesIn(chosen.path());
    QCOMPARE(got.size(), 2);
    for (const nmeagen::DayFile &f : log.files)
        QVERIFY(got.value(QString::fromStdString(f.name)) == QByteArray::fromStdString(f.content));
    QCOMPARE(sim.received("#down\n").size(), size_t(2));
}

void TestDownloadEnd2End::folderPickerCancelled()
{
    SimLogger::Config c;
    c.dataLines = {nmeagen::gprmc(2011, 6, 22, 8, 5, 9, 0, 48.8, 2.3)};
    SimLogger sim(c);
    auto w = newWindow(sim);
    MainWindowProbe p(*w);
    QCOMPARE(p.totalKB(), 4096);
    p.ui()->lineEdit_Gps_Data_path->setEditText(data->filePath("missing"));
    const size_t before = sim.received("#ver\n").size();

    watcher->answerNextPicker(QString());
    p.ui()->download_pushButton->click();
    QCOMPARE(watcher->seen().size(), 1);
    QCOMPARE(watcher->seen()[0].className, QString("QFileDialog"));

    // A line written now arrives after anything the window wrote before.
    p.serial().write("#probe\n");
    QTRY_VERIFY_WITH_TIMEOUT(!sim.received("#probe\n").empty(), 300000);
    QVERIFY(sim.received("#down\n").empty());
    QCOMPARE(sim.received("#ver\n").size(), before + 1); // Check Info went out
    QVERIFY(p.serial().isOpen());
    QCOMPARE(sim.pty().speed(), 4800u);
    QVERIFY(!TraceCatcher::lines().contains("write #down to port"));
    QCOMPARE(p.ui()->lineEdit_Gps_Data_path->currentText(), data->filePath("missing"));
}

// The logger stops in the middle of the second day: the time-out ends the
// download, and the first day's file, already written, stays as it was.
void TestDownloadEnd2End::loggerFallsSilent()
{
    nmeagen::Options o;
    o.days = 3;
    o.fixesPerDay = 100;
    const nmeagen::Log log = nmeagen::generate(o);

    SimLogger::Config c;
    c.dataLines = log.lines;
    c.silentAfterDataLines = log.lines.size() / 2; // inside the second day
    SimLogger sim(c);
    auto w = newWindow(sim);
    MainWindowProbe p(*w);
    QCOMPARE(p.totalKB(), 4096);
    p.ui()->lineEdit_Gps_Data_path->setEditText(data->path());

    QElapsedTimer t;
    p.ui()->download_pushButton->click();
    t.start();
    QVERIFY(watcher->waitForDialogs(1, 300000));
    QVERIFY(t.elapsed() > 9000); // about ten seconds without a reply
    QVERIFY(waitFor([&] { return p.status() == "ready"; }));

    const ModalWatcher::Seen box = watcher->boxes().value(0);
    QCOMPARE(box.text, QString("Connect Device Time Out failed!"));
    QCOMPARE(box.title, QString("open port failed!"));

    const Files got = filesIn(data->path());
    QCOMPARE(got.keys(), QStringList{QString::fromStdString(log.files[0].name)});
    QVERIFY(got.first() == QByteArray::fromStdString(log.files[0].content));

    QVERIFY(!p.downloading());
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.savedIndex(), 0);
    QCOMPARE(p.expectedBytes(), 0);
    QVERIFY(!p.pd());
    QVERIFY(!p.serial().isOpen());
    QVERIFY(!watcher->boxTexts().contains("Data save finished!"));
}

int main(int argc, char *argv[])
{
    // A zone with an offset, set before Qt first reads the zone, so that a
    // day cut at local midnight shows in a run by hand too.
    qputenv("TZ", "Europe/Paris");
    // Qt's own event dispatcher in place of GLib's: like the Windows one,
    // its processEvents() delivers posted events, queued lines among them,
    // from inside the handling of another; GLib's holds them back until
    // that returns.
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    TestDownloadEnd2End test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_downloadend2end.moc"
