// The download's window slots, driven through the window's own signals
// (as the reply dispatcher emits them), with the real form, real files and,
// where a port must open, the simulated logger's pseudo-terminal.
#include "downloadtest.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "nmea.h"
#include "simlogger.h"

#include "korvanesettings.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <memory>

// Registers the file-name-to-content map with Qt's meta-type system, which QTest::addColumn<Files>
// needs before a data row can carry it.
Q_DECLARE_METATYPE(Files)

class TestDownloadWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void segmentation_data();
    void segmentation();
    void dayFileWrittenAtTheDayChange();
    void progressAndEstimate();
    void folderNamesAFile();
    void folderChangedMidDownload();
    void dayFileOnAFullDisk();
    void lastFileOnAFullDisk();
    void linesDuringTheFailureBoxBelongToTheNewDay();
    void linesDuringTheFinishBoxAreFiledNowhere();
    void repeatedConnect_data();
    void repeatedConnect();
    void connectFailsToReopen();
    void downloadWhenCheckInfoFails();
    void browseFolder_data();
    void browseFolder();

private:
    std::unique_ptr<MainWindow> newWindow();
    void startDownload(MainWindow &w, const QString &folder, const QString &reply = "#download10");

    // The user-scope settings path points here, so whatever the window stores or reads back stays
    // in a folder removed after the run.
    QTemporaryDir settingsDir;
    QTemporaryDir homeDir;
    // Returned by the enumerator's port source at each listing. It is empty unless a test fills
    // it, so a window made then finds no logger.
    QList<QextPortInfo> ports;
    // Remade before each test, so the dialogs and boxes it reports are that test's alone.
    std::unique_ptr<ModalWatcher> watcher;
    // A fresh data folder per test, deleted in cleanup with every day file written into it.
    std::unique_ptr<QTemporaryDir> data;
};

void TestDownloadWindow::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // The pickers' fallback start is the home folder: one of the test's own,
    // so it exists on any machine and nothing touches the real one.
    QVERIFY(homeDir.isValid());
    // defaultBrowseStart() falls back to this folder, which is what browseFolder compares the
    // picker's start against when the data folder is missing.
    qputenv("HOME", QFile::encodeName(homeDir.path()));
    // The lambda reads ports at each call rather than copying it now, so a test that sets ports
    // before newWindow() decides which port the window sees.
    QextSerialEnumerator::setPortSource([this] { return ports; });
    TraceCatcher::install();
}

void TestDownloadWindow::init()
{
    // Cleared before each test, so the pseudo-terminal listed by repeatedConnect is not offered to
    // the window of the next one.
    ports.clear();
    watcher = std::make_unique<ModalWatcher>();
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    // The handler appends to one static list for the whole run; clearing it keeps each test's
    // contains() and count() checks to its own trace lines.
    TraceCatcher::lines().clear();
}

void TestDownloadWindow::cleanup()
{
    data.reset();
    watcher.reset();
}

std::unique_ptr<MainWindow> TestDownloadWindow::newWindow()
{
    auto w = std::make_unique<MainWindow>();
    // Runs the events queued at construction, so the start-up Check Info ends, and shows its box,
    // before the watcher forgets what it saw.
    QApplication::processEvents();
    watcher->clear(); // the start-up Check Info's box, when no port is listed
    return w;
}

// As the download button and "#connect" leave things, without a port: a
// download that waits for its data.
void TestDownloadWindow::startDownload(MainWindow &w, const QString &folder, const QString &reply)
{
    MainWindowProbe p(w);
    // Puts the window's exchange in the state of a download waiting for its replies, with no port
    // opened and nothing written.
    p.beginWaiting(Exchange::Kind::Download);
    p.ui()->lineEdit_Gps_Data_path->setEditText(folder);
    // No segment yet. This start names the file 1998-01-01 00:01:02 when no valid fix ever sets
    // one, as the "no GPRMC" row expects.
    p.segmentStart() = nmea::sentinel();
    p.savedIndex() = 0;
    // An empty reply skips "#download", so the row where "#downcomplete" comes alone can be
    // driven.
    if (!reply.isEmpty())
        emit w.found_download(reply);
}

void TestDownloadWindow::segmentation_data()
{
    QTest::addColumn<QString>("reply");    // "#download..." or none
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Files>("stale");      // left by an earlier download
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("boxes");

    // A day file is named after its segment's first valid fix, down to the second: rmc22()
    // defaults to 2011-06-22 08:05:09 and rmc23() to 2011-06-23 10:00:00.
    const QString f22 = "Korvane_2011-06-22-08-05-09.nmea";
    const QString f23 = "Korvane_2011-06-23-10-00-00.nmea";
    const QString sentinelFile = "Korvane_1998-01-01-00-01-02.nmea";
    const QStringList finished{"Data save finished!"};

    // rmc22(9, 0, 0) has the same date, so it ends nothing. gga(11) still belongs to the 22nd,
    // because only rmc23()'s new date ends that segment; hpr() follows into the 23rd's file.
    QTest::newRow("220611 220611 230611, the GPGGA before goes with the 22nd")
        << "#download10"
        << QStringList{rmc22(), gga(10), rmc22(9, 0, 0), gga(11), rmc23(), hpr()} << Files()
        << Files{{f22, kept({rmc22(), gga(10), rmc22(9, 0, 0), gga(11)})}, {f23, kept({rmc23(), hpr()})}}
        << finished;
    // Any change of date ends a segment, backwards too, so the 22nd's file is written after the
    // 23rd's.
    QTest::newRow("a date going back")
        << "#download10" << QStringList{rmc23(), gga(), rmc22()} << Files()
        << Files{{f23, kept({rmc23(), gga()})}, {f22, kept({rmc22()})}} << finished;
    // Text before a line's first sentence and a line without any '$' leave nothing in the file.
    // The sentences of one line are kept one per "\r\n" line, in order.
    QTest::newRow("several sentences on a line, text before the first $")
        << "#download10"
        << QStringList{"GPS>" + gga(1) + "$" + hpr(), "no dollar here", "$" + rmc22() + gga(2)} << Files()
        << Files{{f22, kept({gga(1), hpr(), rmc22(), gga(2)})}} << finished;
    // "$GPGGA,1,2" is not kept. With no GPRMC the segment never gets a date, so the file takes the
    // sentinel's name.
    QTest::newRow("no GPRMC: one file named after 1998-01-01 00:01:02")
        << "#download" << QStringList{gga(1), hpr(), "$GPGGA,1,2"} << Files()
        << Files{{sentinelFile, kept({gga(1), hpr()})}} << finished;
    // No line yields a kept sentence, yet the completion still writes the segment, as an empty
    // file.
    QTest::newRow("nothing accepted: an empty file, still saved")
        << "#download" << QStringList{"", "$$", "$GPGGA,1,2", "junk"} << Files()
        << Files{{sentinelFile, QByteArray()}} << finished;
    // Without "#download" the download counts as having no data: a different box, and no file at
    // all, not even the sentinel's.
    QTest::newRow("#downcomplete without #download: no file")
        << QString() << QStringList{rmc22(), gga()} << Files() << Files() << QStringList{" No Data Download! "};
    // A negative count makes every data line ignored, so the download ends with only the empty
    // sentinel file.
    QTest::newRow("negative estimate: every line ignored")
        << "#download-51" << QStringList{rmc22(), gga(), rmc23()} << Files()
        << Files{{sentinelFile, QByteArray()}} << finished;

    // A fix with no valid date-time is kept, but starts, ends and names nothing.
    const QString day00 = rmc22().replace(",220611,", ",000611,");
    const QString month13 = rmc22().replace(",220611,", ",221311,");
    const QString hour25 = rmc23().replace("100000.000", "250000.000");
    // Day 00, month 13 and hour 25 fail the date check. Those fixes are filed in the 22nd's file
    // like any sentence, and none of them ends it.
    QTest::newRow("invalid fixes inside a day")
        << "#download10" << QStringList{rmc22(), day00, gga(), month13, hour25, hpr()} << Files()
        << Files{{f22, kept({rmc22(), day00, gga(), month13, hour25, hpr()})}} << finished;
    // month13 comes before any valid fix, so it neither starts nor names a segment. It and the
    // GPGGA after it go into the file named after rmc22().
    QTest::newRow("an invalid fix first does not start the segment")
        << "#download10" << QStringList{month13, gga(), rmc22(), rmc23()} << Files()
        << Files{{f22, kept({month13, gga(), rmc22()})}, {f23, kept({rmc23()})}} << finished;

    // Two segments starting in the same second share a name: the second is
    // appended to the first rather than replacing it. A file of that name
    // from an earlier download is still replaced.
    QTest::newRow("same second again within a download: appended")
        << "#download10" << QStringList{rmc22(), gga(), rmc23(), hpr(), rmc22(), hpr(1.5)}
        << Files{{f22, "stale data of an earlier download\r\n"}}
        << Files{{f22, kept({rmc22(), gga()}) + kept({rmc22(), hpr(1.5)})}, {f23, kept({rmc23(), hpr()})}}
        << finished;
    // The file with the stale content is overwritten, not appended to, since its segment is the
    // first of that name in this download.
    QTest::newRow("a file of an earlier download is replaced")
        << "#download10" << QStringList{rmc22(), gga()} << Files{{f22, "stale\r\n"}}
        << Files{{f22, kept({rmc22(), gga()})}} << finished;
}

void TestDownloadWindow::segmentation()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    QFETCH(Files, stale);
    QFETCH(Files, files);
    QFETCH(QStringList, boxes);

    // Stale files go into the folder before the window exists, as an earlier run would have left
    // them.
    for (auto it = stale.cbegin(); it != stale.cend(); ++it) {
        QFile f(data->filePath(it.key()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }

    auto w = newWindow();
    MainWindowProbe p(*w);
    startDownload(*w, data->path(), reply);
    // The signals the reply dispatcher emits are raised directly, so no port or logger takes part.
    for (const QString &line : lines)
        emit w->downloadstart(line);
    emit w->found_downcomplete();

    QCOMPARE(watcher->boxTexts(), boxes);
    // Every box of these rows, success or " No Data Download! ", is informational with an Ok
    // button and a one-space title.
    for (const ModalWatcher::Seen &box : watcher->boxes()) {
        QCOMPARE(box.title, QString(" "));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.icon, int(QMessageBox::Information));
    }
    const Files got = filesIn(data->path());
    // Comparing the key lists first also catches extra files, such as a sentinel file written when
    // it should not be.
    QCOMPARE(got.keys(), files.keys());
    for (const QString &name : files.keys())
        QCOMPARE(got[name], files[name]);

    // The download is over.
    QVERIFY(!p.downloading());
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.savedIndex(), 0);
    QCOMPARE(p.expectedBytes(), 0);
    QVERIFY(!p.pd());
}

void TestDownloadWindow::dayFileWrittenAtTheDayChange()
{
    auto w = newWindow();
    MainWindowProbe p(*w);
    startDownload(*w, data->path());

    emit w->downloadstart(rmc22());
    // The first valid fix sets the segment's start, read as UTC.
    QCOMPARE(p.segmentStart(), QDateTime(QDate(2011, 6, 22), QTime(8, 5, 9), Qt::UTC));
    emit w->downloadstart(gga() + "$" + hpr());
    QVERIFY(filesIn(data->path()).isEmpty()); // the first fix writes nothing

    // The new date saves the 22nd's segment at once. savedIndex 3 counts the sentences written
    // (rmc22, gga, hpr), and the 23rd's fix at index 3 stays in memory, "\r\n" included.
    emit w->downloadstart(rmc23());
    const QString name = data->path() + "/Korvane_2011-06-22-08-05-09.nmea";
    QCOMPARE(p.segmentFileName(), name);
    QCOMPARE(filesIn(data->path()), (Files{{"Korvane_2011-06-22-08-05-09.nmea", kept({rmc22(), gga(), hpr()})}}));
    QCOMPARE(p.savedIndex(), 3);
    QCOMPARE(p.sentences().value(3), rmc23() + "\r\n");
    QCOMPARE(p.segmentStart(), QDateTime(QDate(2011, 6, 23), QTime(10, 0), Qt::UTC));
    QVERIFY(watcher->seen().isEmpty()); // no box at a day change that saved
}

void TestDownloadWindow::progressAndEstimate()
{
    auto w = newWindow();
    MainWindowProbe p(*w);
    // The button opens the dialog with a maximum of 100; the "#download" reply then resizes it to
    // its byte estimate.
    p.showProgress("Data download is in progress.", 100);
    startDownload(*w, data->path(), "#download10");
    QCOMPARE(p.expectedBytes(), 24560);
    QVERIFY(p.pd());
    QCOMPARE(p.pd()->maximum(), 24560);
    QVERIFY(p.downloading());
    // The estimate is also written to the trace.
    QVERIFY(TraceCatcher::lines().contains("24560"));

    const QStringList lines{rmc22(), "", "no dollar", "#download12"};
    int expected = 0;
    for (const QString &l : lines) {
        emit w->downloadstart(l);
        // Every data line adds its length plus 2 for its "\r\n", even lines that keep nothing. The
        // empty line adds 2, and "#download12", seen as data here, adds 13.
        expected += l.size() + 2;
        QCOMPARE(p.progress(), expected);
        QCOMPARE(p.pd()->value(), expected);
    }
    QCOMPARE(p.sentences(), QStringList{rmc22() + "\r\n"});
    QVERIFY(TraceCatcher::lines().contains(rmc22()));

    // With the memory full the total decides, whatever the count.
    p.freeKB() = 0;
    p.totalKB() = 4096;
    // A second "#download" starts the count over: the held sentences and the progress are reset,
    // and the estimate is worked out again.
    emit w->found_download("#download10");
    QCOMPARE(p.expectedBytes(), 4214784);
    QCOMPARE(p.pd()->maximum(), 4214784);
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.progress(), 0);

    // Beyond the int range: clamped, never wrapped round.
    p.freeKB() = 10;
    // 0x7fffffff goes past the int range in the estimate's sum; the result stops at INT_MAX.
    emit w->found_download("#download7fffffff");
    QCOMPARE(p.expectedBytes(), std::numeric_limits<int>::max());
    // No "#downcomplete" ends this download, so the dialog is closed by hand.
    p.closeProgress();
}

// A data folder that names a file passes the presence test, but no day
// file can be made in it.
void TestDownloadWindow::folderNamesAFile()
{
    const QString notAFolder = data->filePath("plain-file");
    {
        QFile f(notAFolder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto w = newWindow();
    MainWindowProbe p(*w);
    startDownload(*w, notAFolder);
    emit w->downloadstart(rmc22());
    emit w->downloadstart(gga());
    emit w->downloadstart(rmc23());
    QCOMPARE(p.savedIndex(), 2); // the failed segment is not tried again
    emit w->downloadstart(hpr());
    emit w->found_downcomplete();

    const QString failed = " Save file failed ! please check file permissions .";
    // Two failures: one at the day change for the 22nd's segment and one at completion for the
    // 23rd's, each in its own box.
    QCOMPARE(watcher->boxTexts(), (QStringList{failed, failed}));
    for (const ModalWatcher::Seen &box : watcher->boxes()) {
        // Failure boxes differ from the success box: a two-space title, the critical icon and only
        // Abort.
        QCOMPARE(box.title, QString("  "));
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
    }
    QCOMPARE(TraceCatcher::lines().count("save Gps Data failed!"), 2);
    // Nothing is written beside the plain file, and the file itself is left as it was.
    QCOMPARE(filesIn(data->path()).keys(), QStringList{"plain-file"});
    QVERIFY(!p.downloading());
}

void TestDownloadWindow::folderChangedMidDownload()
{
    QTemporaryDir other;
    auto w = newWindow();
    MainWindowProbe p(*w);
    startDownload(*w, data->path());
    emit w->downloadstart(rmc22());
    emit w->downloadstart(rmc23()); // the 22nd's file goes to the first folder
    // The folder is read when a segment is saved, not when the download starts, so the next save
    // goes to the new one.
    p.ui()->lineEdit_Gps_Data_path->setEditText(other.path());
    emit w->downloadstart(gga());
    emit w->found_downcomplete(); // the 23rd's to the new one

    QCOMPARE(filesIn(data->path()), (Files{{"Korvane_2011-06-22-08-05-09.nmea", kept({rmc22()})}}));
    QCOMPARE(filesIn(other.path()), (Files{{"Korvane_2011-06-23-10-00-00.nmea", kept({rmc23(), gga()})}}));
}

// A day file that opens but takes no bytes (a full disk) is no saved file.
void TestDownloadWindow::dayFileOnAFullDisk()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full");
    // A link named like the 22nd's file: it opens, but each write to /dev/full fails. filesIn()
    // reports the link without reading it.
    QVERIFY(QFile::link("/dev/full", data->filePath("Korvane_2011-06-22-08-05-09.nmea")));
    auto w = newWindow();
    startDownload(*w, data->path());
    emit w->downloadstart(rmc22());
    emit w->downloadstart(gga());
    emit w->downloadstart(rmc23());
    // The failure box shows at the day change, before the download ends.
    QCOMPARE(watcher->boxTexts(), QStringList{" Save file failed ! please check file permissions ."});
    emit w->downloadstart(hpr());
    emit w->found_downcomplete(); // the next day is saved as usual
    QCOMPARE(watcher->boxTexts(),
             (QStringList{" Save file failed ! please check file permissions .", "Data save finished!"}));
    // The failed segment is not carried into the next one: the 23rd's file holds only its own
    // sentences.
    QCOMPARE(filesIn(data->path()).value("Korvane_2011-06-23-10-00-00.nmea"), kept({rmc23(), hpr()}));
}

void TestDownloadWindow::lastFileOnAFullDisk()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full");
    QVERIFY(QFile::link("/dev/full", data->filePath("Korvane_2011-06-22-08-05-09.nmea")));
    auto w = newWindow();
    MainWindowProbe p(*w);
    startDownload(*w, data->path());
    emit w->downloadstart(rmc22());
    emit w->downloadstart(gga());
    emit w->found_downcomplete();

    // The last segment failed, so only the failure box shows, with no finish box after it.
    QCOMPARE(watcher->boxTexts(), QStringList{" Save file failed ! please check file permissions ."});
    QCOMPARE(watcher->boxes().value(0).title, QString("  "));
    QVERIFY(TraceCatcher::lines().contains("save Gps Data failed!"));
    QVERIFY(!TraceCatcher::lines().contains("Save Gps Data finish!"));
    QVERIFY(!p.downloading());
    QCOMPARE(p.expectedBytes(), 0);
}

// The failure box runs a nested event loop, in which further lines are
// handled; they belong to the new day and must reach its file.
void TestDownloadWindow::linesDuringTheFailureBoxBelongToTheNewDay()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full");
    QVERIFY(QFile::link("/dev/full", data->filePath("Korvane_2011-06-22-08-05-09.nmea")));
    auto w = newWindow();
    startDownload(*w, data->path());
    emit w->downloadstart(rmc22());

    bool duringBox = false;
    MainWindow *window = w.get();
    // A zero-time single shot fires only when an event loop runs, here the failure box's nested
    // loop during the emit below, so these lines arrive while the 22nd's save is failing.
    QTimer::singleShot(0, window, [&duringBox, window] {
        duringBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        emit window->downloadstart(gga(20));
        emit window->downloadstart(hpr(20.5));
    });
    emit w->downloadstart(rmc23()); // fails to save the 22nd: box
    // Shows the lines were handled inside the box, not after it closed.
    QVERIFY(duringBox);
    emit w->downloadstart(gga(21));
    emit w->found_downcomplete();

    // The lines sent from inside the box come after rmc23() and before gga(21), in the order they
    // were handled.
    QCOMPARE(filesIn(data->path()).value("Korvane_2011-06-23-10-00-00.nmea"),
             kept({rmc23(), gga(20), hpr(20.5), gga(21)}));
}

// Once "Data save finished!" shows, the download has ended: lines handled
// inside that box open no day file, and the day starts over.
void TestDownloadWindow::linesDuringTheFinishBoxAreFiledNowhere()
{
    auto w = newWindow();
    MainWindowProbe p(*w);
    startDownload(*w, data->path());
    emit w->downloadstart(rmc22());
    emit w->downloadstart(gga());

    bool duringBox = false;
    MainWindow *window = w.get();
    // Fires inside the finish box's loop. Those fixes would, in a running download, write the
    // 23rd's file when the 24th's date comes.
    QTimer::singleShot(0, window, [&duringBox, window] {
        duringBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        emit window->downloadstart(rmc23());
        emit window->downloadstart(hpr());
        emit window->downloadstart(rmcAt(2011, 6, 24, 0, 0, 1)); // would end the 23rd
    });
    emit w->found_downcomplete();
    QVERIFY(duringBox);

    QCOMPARE(watcher->boxTexts(), QStringList{"Data save finished!"});
    QCOMPARE(filesIn(data->path()), (Files{{"Korvane_2011-06-22-08-05-09.nmea", kept({rmc22(), gga()})}}));
    QVERIFY(p.sentences().isEmpty());
    // The start is reset to null here, not to the sentinel that startDownload() sets.
    QVERIFY(p.segmentStart().isNull());
    QVERIFY(!p.exchange().running());
}

// A second "#connect" starts the transfer over: the sentences go, the files
// written stay, and the resent sentences are filed under their own days.
// Driven through the reply dispatcher alone, as the logger's lines come.
void TestDownloadWindow::repeatedConnect_data()
{
    QTest::addColumn<QStringList>("resent");
    QTest::addColumn<bool>("completes");
    QTest::addColumn<Files>("files");

    const QString f22 = "Korvane_2011-06-22-08-05-09.nmea";
    const QString f23 = "Korvane_2011-06-23-10-00-00.nmea";
    const QStringList transfer{gga(1), rmc22(), gga(2), rmc23(), hpr()};
    // The 22nd's file holds its sentences once after the resend: it is replaced, as a file from an
    // earlier download is.
    QTest::newRow("resent in full")
        << transfer << true
        << Files{{f22, kept({gga(1), rmc22(), gga(2)})}, {f23, kept({rmc23(), hpr()})}};
    // The resent fix starts a segment that no day change or completion saves, so no file is added
    // beyond the first pass's.
    QTest::newRow("resend stops after its first fix: no stray file")
        << QStringList{rmc22()} << false << Files{{f22, kept({gga(1), rmc22(), gga(2)})}};
}

void TestDownloadWindow::repeatedConnect()
{
    QFETCH(QStringList, resent);
    QFETCH(bool, completes);
    QFETCH(Files, files);

    SimLogger::Config c;
    // The logger answers nothing; the test feeds the replies itself through onLineReceived().
    c.silent = true;
    SimLogger sim(c);
    QextPortInfo port;
    port.portName = QString::fromStdString(sim.portPath());
    port.vendorID = 0x10c4;
    ports = {port};

    auto w = newWindow();
    MainWindowProbe p(*w);
    p.ui()->lineEdit_Gps_Data_path->setEditText(data->path());
    const QStringList transfer{gga(1), rmc22(), gga(2), rmc23(), hpr()};

    p.ui()->download_pushButton->click();
    // After "#connect" the window reopens the port at 115200 and writes "#down" again.
    p.onLineReceived("#connect");
    QVERIFY(p.serial().isOpen());
    QCOMPARE(sim.pty().speed(), 115200u);
    // "#ver\n" twice (start-up and the click's Check Info), "#down\n" at
    // 4800, then at 115200.
    QVERIFY(sim.waitForReceived(4, std::chrono::seconds(60)));
    QCOMPARE(sim.received("#down\n").size(), size_t(2));
    QCOMPARE(sim.received("#down\n")[1].speed, 115200u);
    QVERIFY(p.pd());
    QCOMPARE(p.pd()->labelText(), QString("Data download is in progress."));
    // Still the button's placeholder maximum: no "#download" has come yet.
    QCOMPARE(p.pd()->maximum(), 100);
    // No segment has been saved yet.
    QCOMPARE(p.segmentFileName(), QString(" "));
    QVERIFY(TraceCatcher::lines().contains("write #down to port in open at 115200"));

    p.onLineReceived("#download10");
    for (const QString &line : transfer)
        p.onLineReceived(line);
    const Files day22{{"Korvane_2011-06-22-08-05-09.nmea", kept({gga(1), rmc22(), gga(2)})}};
    // Only the 22nd's file exists: rmc23() saved it, while the 23rd's segment stays in memory with
    // no completion.
    QCOMPARE(filesIn(data->path()), day22);

    // The logger starts again from the beginning.
    QProgressDialog *first = p.pd();
    // The second "#connect" drops the held sentences and opens a new dialog, and a third "#down"
    // goes out.
    p.onLineReceived("#connect");
    QVERIFY(p.sentences().isEmpty());
    QCOMPARE(p.savedIndex(), 0);
    QVERIFY(p.pd() && p.pd() != first);
    QCOMPARE(filesIn(data->path()), day22);
    QVERIFY(sim.waitForReceived(5, std::chrono::seconds(60)));
    QCOMPARE(sim.received("#down\n").size(), size_t(3));

    p.onLineReceived("#download10");
    for (const QString &line : resent)
        p.onLineReceived(line);
    if (completes) {
        p.onLineReceived("#downcomplete");
        QCOMPARE(watcher->boxTexts(), QStringList{"Data save finished!"});
    }
    const Files got = filesIn(data->path());
    QCOMPARE(got.keys(), files.keys());
    for (const QString &name : files.keys())
        QCOMPARE(got[name], files[name]);
}

void TestDownloadWindow::connectFailsToReopen()
{
    auto w = newWindow(); // no port listed
    MainWindowProbe p(*w);
    p.beginWaiting(Exchange::Kind::Download); // "#down" is out
    // A held sentence, so the test can show the failure drops it.
    p.sentences() = QStringList{"$A\r\n"};
    // No port is listed, so the reopen fails and shows the cable box.
    emit w->found_connect();
    QCOMPARE(watcher->boxTexts(), QStringList{"Please check the usb cable."});
    QVERIFY(!p.pd());
    QVERIFY(!TraceCatcher::lines().contains("write #down to port in open at 115200"));
    // The download has ended, as any failure ends it.
    QVERIFY(!p.exchange().running());
    QVERIFY(p.sentences().isEmpty());
}

void TestDownloadWindow::downloadWhenCheckInfoFails()
{
    auto w = newWindow(); // no port listed
    MainWindowProbe p(*w);
    // With no port, the click's Check Info fails; the trace gets " false " and the download goes
    // no further.
    p.ui()->download_pushButton->click();
    QCOMPARE(watcher->boxTexts(), QStringList{"Please check the usb cable."});
    QVERIFY(TraceCatcher::lines().contains(" false "));
    QVERIFY(!TraceCatcher::lines().contains("write #down to port"));
    QVERIFY(watcher->seen().size() == 1); // no folder picker either
}

void TestDownloadWindow::browseFolder_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("from the data folder") << true << false;
    QTest::newRow("missing folder: from the default start") << false << false;
    QTest::newRow("cancelled") << true << true;
}

void TestDownloadWindow::browseFolder()
{
    QFETCH(bool, folderExists);
    QFETCH(bool, cancel);
    QTemporaryDir chosen;
    auto w = newWindow();
    MainWindowProbe p(*w);
    QComboBox *combo = p.ui()->lineEdit_Gps_Data_path;
    // A missing folder makes the picker start from defaultBrowseStart() rather than from the typed
    // path.
    const QString start = folderExists ? data->path() : data->filePath("missing");
    combo->setEditText(start);
    // Counted before the pick, to show a chosen folder adds one entry and a cancel adds none.
    const int entries = combo->count();

    watcher->answerNextPicker(cancel ? QString() : chosen.path());
    p.ui()->toolButton_BrowseFolder->click();

    QCOMPARE(watcher->seen().size(), 1);
    const ModalWatcher::Seen picker = watcher->seen().first();
    QCOMPARE(picker.className, QString("QFileDialog"));
    QCOMPARE(picker.title, QString("Open Directory"));
    // The picker is made with the window as parent.
    QVERIFY(picker.hasParent);
    // An existing data folder is the picker's start; otherwise it starts from the default, both
    // given as absolute paths.
    QCOMPARE(picker.text, QDir(folderExists ? start : defaultBrowseStart()).absolutePath());
    QVERIFY(picker.options & QFileDialog::ShowDirsOnly);
    QVERIFY(picker.options & QFileDialog::DontResolveSymlinks);
    if (cancel) {
        QCOMPARE(combo->count(), entries);
        QCOMPARE(combo->currentText(), start);
    } else {
        // The chosen folder is put first in the list, in native separators, and made current.
        QCOMPARE(combo->count(), entries + 1);
        QCOMPARE(combo->itemText(0), QDir::toNativeSeparators(chosen.path()));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QDir::toNativeSeparators(chosen.path()));
    }
}

// QTEST_MAIN makes the QApplication the form's widgets need. This file sets no time zone or
// dispatcher, unlike the end-to-end tests.
QTEST_MAIN(TestDownloadWindow)
#include "tst_downloadwindow.moc"
