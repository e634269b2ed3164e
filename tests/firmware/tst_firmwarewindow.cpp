// Erase and firmware upload through the real window and serial link; the
// test plays the logger on the master side of a pseudo-terminal.
#include "firmware.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "pty.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// One window on one pseudo-terminal port, with the boxes answered.
struct Rig
{
    // Installs the port source before the window exists, so the window's first enumeration lists
    // either the slave side of the pseudo-terminal or no port at all. With a port, the constructor
    // waits up to 3 s for the five bytes the window writes at start-up.
    explicit Rig(bool withPort = true)
    {
        // The path is captured by value, so the source does not depend on this object. The
        // destructor removes the source again.
        const QString port = QString::fromStdString(pty.slavePath());
        QextSerialEnumerator::setPortSource([port, withPort] {
            QList<QextPortInfo> ports;
            if (withPort) {
                QextPortInfo info;
                info.portName = port;
                info.vendorID = 0x10c4;
                info.productID = 0xea60;
                ports.append(info);
            }
            return ports;
        });
        // Built only after the source is installed; the watcher, declared earlier, is already
        // alive to answer any box the constructor raises.
        window.reset(new MainWindow);
        probe.reset(new MainWindowProbe(*window));
        // The firmware panel starts folded, its buttons disabled; unfold it
        // as the user does.
        probe->ui()->groupBox_5->setChecked(true);
        // Without a port nothing is written, so a read here would only wait out the 3 s, and
        // startupCheckInfo stays empty.
        if (withPort)
            startupCheckInfo = QByteArray::fromStdString(pty.readExactly(5, 3000ms));
    }
    // The window goes first, while the port source is still installed and the pty member
    // (destroyed last) still holds the master side open. Clearing the source leaves the next test
    // with the default one.
    ~Rig()
    {
        window.reset();
        QextSerialEnumerator::setPortSource({});
    }

    // Lets the window run while collecting what it writes, until `count`
    // bytes came or the time ran out.
    QByteArray written(int count, int timeoutMs = 5000)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // Each pass lets the window's timers and serial notifications run for up to 10 ms, then
        // takes whatever reached the master within 10 ms. A read can bring a whole chunk, so the
        // result may be longer than count; on time-out it is shorter.
        while (got.size() < count && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            got += QByteArray::fromStdString(pty.read(10ms));
        }
        return got;
    }
    // What the window writes while it runs for a while.
    QByteArray writtenWithin(int ms) { return written(1 << 30, ms); }

    // A failed write fails the current test; QVERIFY only returns from this helper, so the caller
    // carries on.
    void reply(const QByteArray &line) { QVERIFY(pty.write(line.toStdString())); }

    // Declared first, so it is built before the constructor asks for its slave path and destroyed
    // after everything that uses the port.
    PtyPair pty;
    ModalWatcher watcher; // before the window: it answers the start-up boxes too
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
    // The start-up Check Info query; empty for a rig built without a port.
    QByteArray startupCheckInfo;
};

// Truncates any file of that name, so rows may reuse a name. An empty result means the open failed
// or the write was short; callers check for it with isEmpty.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Box texts the window shows when it refuses a firmware file.
const char *const FileFailed = "Open firmware file failed! Please check the firmware file path.";
const char *const LineTooLong = "Invalid firmware file! One of its lines is longer than 255 bytes.";

// A firmware file whose reads fail once its first bytes are read, as on a
// failing disk.
class FailingFile : public QFile
{
public:
    // readable is the number of bytes that may be read before every further read fails.
    FailingFile(const QString &path, qint64 readable) : QFile(path), left(readable) {}

protected:
    // Each read is capped at what is left. With 100 left, a 4096-byte request gets 100 bytes and
    // the next request gets -1. Only a positive count is deducted, so reaching end of file leaves
    // the budget alone.
    qint64 readData(char *data, qint64 max) override
    {
        if (left <= 0)
            return -1;
        const qint64 n = QFile::readData(data, qMin(max, left));
        if (n > 0)
            left -= n;
        return n;
    }

private:
    // Zero from the start makes the very first read fail.
    qint64 left;
};

} // namespace

class TstFirmwareWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void eraseNotConfirmed_data();
    void eraseNotConfirmed();
    void eraseWithoutPort();
    void confirmedErase();
    void eraseCompleteWithoutErase();

    void refusedFile_data();
    void refusedFile();
    void uploadStopAndWait_data();
    void uploadStopAndWait();
    void lokAfterLastLine();
    void lerrorThenLReady();
    void twoUploadsHoldOneFile();
    void readerWithoutFileGivesEmptyLine();
    void picker();

private:
    // QSettings is pointed here in initTestCase, so the window's saved settings stay inside the
    // test.
    QTemporaryDir settingsDir;
    // Shared by every test and every data row. Rows that reuse a name overwrite the earlier file.
    QTemporaryDir files;
};

// Must run before any Rig, so that each window reads and writes its settings in the temporary
// directory.
void TstFirmwareWindow::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QVERIFY(files.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

void TstFirmwareWindow::eraseNotConfirmed_data()
{
    // The answer is stored as int because the column type has to be one QTest can hold.
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(QMessageBox::No);
    // Escape and the window's close button reject the box.
    QTest::newRow("rejected") << int(QMessageBox::NoButton);
}

// A declined confirmation must leave the window as it was: nothing on the wire, no wait, no
// dialog, and the same status, port state and baud rate.
void TstFirmwareWindow::eraseNotConfirmed()
{
    QFETCH(int, answer);
    Rig rig;
    // Confirms that the start-up Check Info was written before the erase.
    QCOMPARE(rig.startupCheckInfo, QByteArray("#ver\n"));
    rig.writtenWithin(300); // let the start-up settle
    // Snapshots taken before the click and compared at the end.
    const QString statusBefore = rig.probe->status();
    const bool openBefore = rig.probe->serial().isOpen();
    const int baudBefore = rig.probe->baud();
    // Counts every wait the window starts; none may follow a declined box.
    QSignalSpy events(rig.window.get(), &MainWindow::do_waitting);
    // Drops the start-up boxes, so the count below sees only the confirmation.
    rig.watcher.clear();

    // Queued before the click because the box is modal: its event loop runs inside click() and is
    // answered from there.
    rig.watcher.answerNextBox(QMessageBox::StandardButton(answer));
    rig.probe->ui()->erase_memory_pushButton->click();

    // Exactly one box, the confirmation.
    QCOMPARE(rig.watcher.boxes().size(), 1);
    const ModalWatcher::Seen box = rig.watcher.boxes().first();
    QCOMPARE(box.title, QStringLiteral(" "));
    QCOMPARE(box.text, QString());
    QCOMPARE(box.informativeText, QStringLiteral("Are you sure you want to erase the memory?"));
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    // The confirmation has no parent, unlike the completion box checked in confirmedErase.
    QVERIFY(!box.hasParent);

    // Silence for 400 ms shows no command followed the refusal.
    QCOMPARE(rig.writtenWithin(400), QByteArray());
    QCOMPARE(events.count(), 0);
    QVERIFY(!rig.probe->pd());
    QCOMPARE(rig.probe->status(), statusBefore);
    QCOMPARE(rig.probe->serial().isOpen(), openBefore);
    QCOMPARE(rig.probe->baud(), baudBefore);
}

void TstFirmwareWindow::eraseWithoutPort()
{
    // Built without a port, so the window has nothing to open when the user confirms.
    Rig rig(false);
    rig.writtenWithin(300);
    QSignalSpy events(rig.window.get(), &MainWindow::do_waitting);
    rig.watcher.clear();

    rig.watcher.answerNextBox(QMessageBox::Yes);
    rig.probe->ui()->erase_memory_pushButton->click();

    // The confirmation's main text is empty because its words are in the informative text; the
    // second box asks for the cable.
    QCOMPARE(rig.watcher.boxTexts(), QStringList({QString(), "Please check the usb cable."}));
    QCOMPARE(events.count(), 0);
    QVERIFY(!rig.probe->pd());
    QVERIFY(!rig.probe->serial().isOpen());
}

// Follows a confirmed erase from the click to the fresh Check Info after "#erasecomplete".
void TstFirmwareWindow::confirmedErase()
{
    Rig rig;
    rig.writtenWithin(300);
    rig.watcher.clear();

    // At the moment of the "erasing" event the command is already on the
    // wire at 4800 and no dialog is shown yet.
    QByteArray onWireAtEvent;
    // Both start values fail their checks if the event never comes: 0 is no baud rate, and true
    // claims a dialog.
    unsigned speedAtEvent = 0;
    bool dialogAtEvent = true;
    connect(rig.window.get(), &MainWindow::do_waitting, this,
            [&](const QString &flag, const QString &sender) {
                // The lambda runs during the emission itself, so what it records is the state at
                // the moment of the event.
                if (flag == QLatin1String("erasing") && sender == QLatin1String("#erase")) {
                    // Seven bytes are "#erase\n". The command must already be readable on the
                    // master side.
                    onWireAtEvent = QByteArray::fromStdString(rig.pty.readExactly(7, 2000ms));
                    speedAtEvent = rig.pty.speed();
                    dialogAtEvent = rig.probe->pd() != nullptr;
                }
            });

    rig.watcher.answerNextBox(QMessageBox::Yes);
    rig.probe->ui()->erase_memory_pushButton->click();

    QCOMPARE(onWireAtEvent, QByteArray("#erase\n"));
    // The pseudo-terminal's line speed, as set by the window.
    QCOMPARE(speedAtEvent, 4800u);
    QVERIFY(!dialogAtEvent);
    QCOMPARE(rig.probe->baud(), 4800);
    QCOMPARE(rig.probe->status(), QStringLiteral("erasing"));
    QProgressDialog *pd = rig.probe->pd();
    QVERIFY(pd);
    // Nineteen steps before the dialog reaches its maximum.
    QCOMPARE(pd->maximum(), 19);
    QCOMPARE(pd->labelText(), QStringLiteral("Erasing memory"));
    QVERIFY(pd->isVisible());

    // The ticks advance the dialog; at its maximum it hides itself.
    int ticks = 0;
    // The cap of 40 ticks ends the loop even if the dialog never hides. The check below allows 19
    // or 20 ticks, one tick of slack around the maximum.
    while (pd->isVisible() && ticks < 40) {
        rig.probe->tick();
        ++ticks;
    }
    QVERIFY2(ticks >= 19 && ticks <= 20, qPrintable(QString::number(ticks)));
    QVERIFY(!pd->isVisible());
    QCOMPARE(rig.probe->pd(), pd); // still held until the erase completes

    // No time-out however long the erase takes.
    const int counter = rig.probe->counter();
    for (int i = 0; i < 80; ++i)
        rig.probe->tick();
    QCOMPARE(rig.probe->status(), QStringLiteral("erasing"));
    QCOMPARE(rig.probe->counter(), counter);
    QVERIFY(rig.watcher.boxes().size() == 1); // the confirmation only
    QVERIFY(!pd->isVisible());

    // Created only now, so it counts just the events the reply causes.
    QSignalSpy events(rig.window.get(), &MainWindow::do_waitting);
    // Lines from the logger may end in CR LF; eraseCompleteWithoutErase sends a bare LF.
    rig.reply("#StartErase\r\n");
    QTRY_COMPARE(events.count(), 2); // the dispatch's event, then the slot's
    QCOMPARE(events.at(1).at(0).toString(), QStringLiteral("erasing"));
    QCOMPARE(events.at(1).at(1).toString(), QStringLiteral("on_found_starterase waiting "));
    QCOMPARE(rig.probe->status(), QStringLiteral("erasing"));
    // "#StartErase" gets no answer on the wire.
    QCOMPARE(rig.writtenWithin(200), QByteArray());

    // A value that is not -1, so the check at the end proves the bar was reset.
    rig.probe->ui()->flashmemory_progressBar->setRange(0, 100);
    rig.probe->ui()->flashmemory_progressBar->setValue(60);
    rig.reply("#erasecomplete\r\n");
    // The box, the reset bar, the pause and a fresh Check Info at 4800.
    const QByteArray after = rig.written(5, 30000);
    QCOMPARE(after, QByteArray("#ver\n"));
    // The reopened port keeps the erase rate of 4800.
    QCOMPARE(rig.pty.speed(), 4800u);
    QCOMPARE(rig.watcher.boxes().size(), 2);
    const ModalWatcher::Seen done = rig.watcher.boxes().at(1);
    QCOMPARE(done.text, QStringLiteral("Erase memory completed!"));
    QCOMPARE(done.title, QString());
    QCOMPARE(done.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Unlike the confirmation, the completion box has a parent.
    QVERIFY(done.hasParent);
    QVERIFY(!rig.probe->pd());
    // QProgressBar::reset sets the value to minimum - 1, here 0 - 1 = -1.
    QCOMPARE(rig.probe->ui()->flashmemory_progressBar->value(), -1);
}

// An "#erasecomplete" with no erase before it, ended by a bare LF, takes the same path: pause,
// box, reset bar, then Check Info.
void TstFirmwareWindow::eraseCompleteWithoutErase()
{
    Rig rig;
    rig.writtenWithin(300);
    rig.watcher.clear();
    rig.probe->ui()->flashmemory_progressBar->setRange(0, 100);
    rig.probe->ui()->flashmemory_progressBar->setValue(30);

    QElapsedTimer t;
    t.start();
    rig.reply("#erasecomplete\n");
    QCOMPARE(rig.written(5, 30000), QByteArray("#ver\n"));
    QVERIFY(t.elapsed() >= 500); // the pause and the reopening come first
    QCOMPARE(rig.watcher.boxTexts(), QStringList{"Erase memory completed!"});
    QCOMPARE(rig.probe->ui()->flashmemory_progressBar->value(), -1);
    QVERIFY(!rig.probe->pd());
}

void TstFirmwareWindow::refusedFile_data()
{
    // Each row gives a path, the one box expected, whether a file object is kept afterwards, and a
    // read budget.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("fileObject");
    QTest::addColumn<int>("readable"); // bytes read before reads fail; -1: all

    // Here, and for the folder, FIFO, device and missing rows, the window keeps no file object.
    QTest::newRow("empty path") << QString() << FileFailed << false << -1;
    QTest::newRow("folder") << files.path() << FileFailed << false << -1;
    // Not regular files: opening them would wait for a writer, or read
    // what is no file at all.
    const QString fifo = files.filePath("fifo.hex");
    // The existence check lets the data function run again over the same directory. qFatal ends
    // the whole run, since the row cannot be built.
    if (!QFileInfo::exists(fifo) && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        qFatal("cannot make a FIFO");
    QTest::newRow("FIFO") << fifo << FileFailed << false << -1;
    // A character device, which never reaches end of file.
    QTest::newRow("device") << "/dev/zero" << FileFailed << false << -1;
    QTest::newRow("missing file") << files.filePath("missing.bin") << FileFailed << false << -1;
    // An empty file opens, so a file object remains; it is refused by its size.
    QTest::newRow("empty file") << writeFile(files, "empty.bin", QByteArray()) << "check firmware file size!" << true
                                << -1;
    // A decoded line that would not fit the line buffer: nothing is sent,
    // and the box names the fault rather than the path.
    QByteArray longLine = "first line\n" + QByteArray(10000, 'L') + "\nlast\n";
    QTest::newRow("10000-byte line")
        << writeFile(files, "long.bin", Firmware::encode(longLine)) << LineTooLong << true << -1;
    // 255 'x' bytes plus the line feed make a 256-byte decoded line, one byte over the 255 that
    // the box names.
    QTest::newRow("256-byte line")
        << writeFile(files, "256.bin", Firmware::encode(QByteArray(255, 'x') + '\n')) << LineTooLong << true << -1;
    // Over the bound: refused at once, by its size, for its reads fail.
    const QString huge = files.filePath("huge.bin");
    QFile hugeFile(huge);
    // resize makes the file MaxFileBytes + 1 bytes long without writing them. With a budget of 0,
    // any read fails, so only a size check can give the expected box.
    if (!hugeFile.open(QIODevice::WriteOnly) || !hugeFile.resize(Firmware::MaxFileBytes + 1))
        qFatal("cannot make a sparse file");
    hugeFile.close();
    QTest::newRow("one byte over the bound") << huge << "check firmware file size!" << true << 0;
    // A file that opens but cannot be read through: not even its readable
    // first lines go out.
    QTest::newRow("read error")
        << writeFile(files, "failing.bin", Firmware::encode(QByteArray("@L0001 0A0B0C0D\n").repeated(40)))
        << FileFailed << true << 100;
}

void TstFirmwareWindow::refusedFile()
{
    QFETCH(QString, path);
    QFETCH(QString, box);
    QFETCH(bool, fileObject);
    QFETCH(int, readable);

    // The failing reader is only used by rows that give a budget. The guard restores the default
    // factory on every exit, including a failed check that returns early.
    if (readable >= 0)
        Firmware::setFileFactory([readable](const QString &name) { return new FailingFile(name, readable); });
    const auto plainFiles = qScopeGuard([] { Firmware::setFileFactory({}); });

    Rig rig;
    rig.writtenWithin(300);
    rig.watcher.clear();
    QSignalSpy events(rig.window.get(), &MainWindow::do_waitting);
    // Set straight in the field, without the picker.
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(path);

    rig.probe->ui()->firmware_upgrade_pushButton->click();

    // Exactly one box, with the text of that row.
    QCOMPARE(rig.watcher.boxTexts(), QStringList{box});
    const ModalWatcher::Seen seen = rig.watcher.boxes().first();
    QCOMPARE(seen.title, QStringLiteral(" "));
    QCOMPARE(seen.icon, int(QMessageBox::Critical));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
    QCOMPARE(rig.writtenWithin(400), QByteArray());
    // The port stays open at 115200, the upload rate, unlike the 4800 used for an erase.
    QVERIFY(rig.probe->serial().isOpen());
    QCOMPARE(rig.pty.speed(), 115200u);
    QCOMPARE(rig.probe->baud(), 115200);
    QCOMPARE(events.count(), 0);
    QVERIFY(!rig.probe->pd());
    // Whether the refused upload left a file object behind, as the row says.
    QCOMPARE(rig.probe->firmwareFile() != nullptr, fileObject);

    // The refusal ended the upload: a stray "@lok" sends nothing and
    // starts no wait.
    QSignalSpy lok(rig.window.get(), &MainWindow::upload_firmware_found_ok);
    rig.reply("@lok\n");
    // Waiting for the signal ensures the line was parsed before the silence is checked.
    QTRY_COMPARE(lok.count(), 1);
    QCOMPARE(rig.writtenWithin(300), QByteArray());
    QCOMPARE(events.count(), 0);
    // Nothing was counted as sent.
    QCOMPARE(rig.probe->progress(), 0);
    QVERIFY(!rig.probe->exchange().running());
}

void TstFirmwareWindow::uploadStopAndWait_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QList<QByteArray>>("writes");
    using L = QList<QByteArray>;
    // Each row gives the decoded text and the separate writes expected, one per line.
    QTest::newRow("three lines")
        << QByteArray("@L0001 0A0B\n@L0002 0C0D\n@L0003 0E0F\n")
        << L{"@L0001 0A0B\n", "@L0002 0C0D\n", "@L0003 0E0F\n"};
    // The last line goes out as it is, without a line feed added.
    QTest::newRow("last line without line feed")
        << QByteArray("line one\nline two") << L{"line one\n", "line two"};
    // The text written ends at a decoded zero; the whole line is counted.
    QTest::newRow("zero byte") << QByteArray("ab\0cd\nnext\n", 11) << L{"ab", "next\n"};
    // High bytes pass through unchanged. Only the line feed ends a line, so the CR stays inside
    // it.
    QTest::newRow("high bytes and carriage return")
        << QByteArray("\xff\xfe\x80\r\n\x01\n") << L{"\xff\xfe\x80\r\n", "\x01\n"};
}

void TstFirmwareWindow::uploadStopAndWait()
{
    QFETCH(QByteArray, plain);
    QFETCH(QList<QByteArray>, writes);
    // Every row reuses the same name, so each one overwrites the previous file.
    const QString path = writeFile(files, "upload.hex", Firmware::encode(plain));
    QVERIFY(!path.isEmpty());

    Rig rig;
    rig.writtenWithin(300);
    rig.watcher.clear();
    QSignalSpy events(rig.window.get(), &MainWindow::do_waitting);
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(path);

    rig.probe->ui()->firmware_upgrade_pushButton->click();
    // No box means the file was accepted.
    QVERIFY(rig.watcher.boxes().isEmpty());
    QProgressDialog *pd = rig.probe->pd();
    QVERIFY(pd);
    QCOMPARE(pd->labelText(), QStringLiteral("Firmware updating is in progress."));
    // The maximum is the decoded size in bytes, so progress counts plain bytes and not file bytes.
    QCOMPARE(pd->maximum(), plain.size());
    QCOMPARE(rig.pty.speed(), 115200u);

    int sent = 0;
    for (int i = 0; i < writes.size(); ++i) {
        // The first line goes out on the click. Each later line waits for a go-ahead: "@lok" on
        // odd steps and "@LReady" on even ones, so both are accepted.
        if (i > 0)
            rig.reply(i % 2 ? "@lok\r\n" : "@LReady\r\n");
        // Waits for exactly this line's bytes.
        QCOMPARE(rig.written(writes.at(i).size()), writes.at(i));
        // Stop and wait: nothing more until the logger answers.
        QCOMPARE(rig.writtenWithin(250), QByteArray());
        // One "working" wait per line sent.
        QCOMPARE(events.count(), i + 1);
        QCOMPARE(events.last().at(0).toString(), QStringLiteral("working"));
        QCOMPARE(events.last().at(1).toString(), QStringLiteral("#upgrading"));
        // In the zero-byte row, progress reads 6 after "ab" is sent and 11 after "next\n".
        sent = rig.probe->progress();
    }
    QCOMPARE(sent, plain.size());
    QVERIFY(!pd->isVisible()); // hid itself at its maximum

    // Ends the upload once every line has gone out.
    rig.reply("@lcomplete\r\n");
    QTRY_COMPARE(rig.watcher.boxTexts(), QStringList{"Firmware updating finished!"});
    const ModalWatcher::Seen box = rig.watcher.boxes().first();
    QCOMPARE(box.title, QStringLiteral(" "));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(box.hasParent);
    QTRY_VERIFY(!rig.probe->pd()); // a finished upload keeps no hidden dialog
    QCOMPARE(rig.probe->progress(), plain.size());
    QCOMPARE(rig.writtenWithin(250), QByteArray());
}

// An "@lok" after the last line reads an empty line. The window still starts a wait, but sends
// nothing and counts nothing.
void TstFirmwareWindow::lokAfterLastLine()
{
    const QByteArray plain("only line\n");
    const QString path = writeFile(files, "one.bin", Firmware::encode(plain));
    Rig rig;
    rig.writtenWithin(300);
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(path);
    rig.probe->ui()->firmware_upgrade_pushButton->click();
    // plain.size() is 10, the whole file in one line.
    QCOMPARE(rig.written(plain.size()), plain);

    QSignalSpy events(rig.window.get(), &MainWindow::do_waitting);
    rig.reply("@lok\n");
    QTRY_COMPARE(events.count(), 1);
    QCOMPARE(events.first().at(0).toString(), QStringLiteral("working"));
    QCOMPARE(rig.writtenWithin(300), QByteArray()); // an empty text
    QCOMPARE(rig.probe->firmwareLineLength(), 0);
    // Still 10; the empty read added nothing.
    QCOMPARE(rig.probe->progress(), plain.size());
    QCOMPARE(rig.probe->status(), QStringLiteral("working"));
}

void TstFirmwareWindow::lerrorThenLReady()
{
    const QByteArray plain("first\nsecond\nthird\n");
    const QString path = writeFile(files, "err.bin", Firmware::encode(plain));
    Rig rig;
    rig.writtenWithin(300);
    rig.watcher.clear();
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(path);
    rig.probe->ui()->firmware_upgrade_pushButton->click();
    // Six bytes, "first\n", sent before any reply.
    QCOMPARE(rig.written(6), QByteArray("first\n"));
    QVERIFY(rig.probe->pd());

    // Sent after the first line, so only one line was ever sent.
    rig.reply("@lerror\r\n");
    QTRY_COMPARE(rig.watcher.boxTexts(), QStringList{"Upgrade Failed."});
    const ModalWatcher::Seen box = rig.watcher.boxes().first();
    QCOMPARE(box.title, QStringLiteral(" "));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
    QTRY_VERIFY(!rig.probe->pd());
    QCOMPARE(rig.writtenWithin(250), QByteArray());
    // Only the first line's six bytes were counted.
    QCOMPARE(rig.probe->progress(), 6);

    // The failure ends the exchange: no count runs on to a time-out, so
    // "Upgrade Failed." stays the only box.
    QCOMPARE(rig.probe->status(), QStringLiteral("complete"));
    for (int i = 0; i < 60; ++i)
        rig.probe->tick();
    QCOMPARE(rig.watcher.boxTexts(), QStringList{"Upgrade Failed."});
    // After the failure the counter reads -1.
    QCOMPARE(rig.probe->counter(), -1);
    // The failure closes the file, not the port.
    QVERIFY(rig.probe->serial().isOpen());

    // A late "@LReady" belongs to the upload that has failed: nothing more
    // of the file goes out, and no wait, so no time-out box, follows.
    QSignalSpy ready(rig.window.get(), &MainWindow::upload_firmware_found_ready);
    rig.reply("@LReady\r\n");
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(rig.writtenWithin(250), QByteArray());
    QVERIFY(!rig.probe->pd());
    QCOMPARE(rig.probe->progress(), 6);
    // The file object is kept, but it is closed.
    QVERIFY(rig.probe->firmwareFile() && !rig.probe->firmwareFile()->isOpen());
    for (int i = 0; i < 60; ++i)
        rig.probe->tick();
    QCOMPARE(rig.watcher.boxTexts(), QStringList{"Upgrade Failed."});
}

// A second upload replaces the first upload's file object instead of keeping both.
void TstFirmwareWindow::twoUploadsHoldOneFile()
{
    const QString first = writeFile(files, "a.bin", Firmware::encode("a1\na2\n"));
    const QString second = writeFile(files, "b.bin", Firmware::encode("b1\nb2\n"));
    Rig rig;
    rig.writtenWithin(300);
    rig.watcher.clear();
    // No file object exists before the first upload.
    QVERIFY(!rig.probe->firmwareFile());

    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(first);
    rig.probe->ui()->firmware_upgrade_pushButton->click();
    QCOMPARE(rig.written(3), QByteArray("a1\n"));
    // QFile is a QObject, so the guarded pointer turns null when that file object is deleted.
    QPointer<QFile> old = rig.probe->firmwareFile();
    QVERIFY(old && old->isOpen());
    // The first upload ends before the second may start.
    rig.reply("@lerror\n");
    QTRY_COMPARE(rig.watcher.boxTexts(), QStringList{"Upgrade Failed."});
    // After the failure the first file object is still alive; it goes only when the next upload
    // starts.
    QVERIFY(old);

    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(second);
    rig.probe->ui()->firmware_upgrade_pushButton->click();
    QCOMPARE(rig.written(3), QByteArray("b1\n"));
    QVERIFY(old.isNull()); // closed and deleted
    QVERIFY(rig.probe->firmwareFile());
    QCOMPARE(rig.probe->firmwareFile()->fileName(), second);
    // Three bytes, "b1\n", counted from 0 again.
    QCOMPARE(rig.probe->progress(), 3); // started again at 0

    rig.reply("@lok\n");
    // The go-ahead sends the second file's next line, not the first file's.
    QCOMPARE(rig.written(3), QByteArray("b2\n"));
}

// With no upload started there is no file, and the reader still writes an empty, NUL-terminated
// line. The sentinels 'x' and 99 show that both outputs were written.
void TstFirmwareWindow::readerWithoutFileGivesEmptyLine()
{
    Rig rig;
    char *line = rig.probe->firmwareLine();
    line[0] = 'x';
    int length = 99;
    rig.probe->readFirmwareLine(line, &length);
    QCOMPARE(length, 0);
    QCOMPARE(line[0], '\0');
}

// The picker writes the chosen path into the field in native form; a cancelled picker empties it.
void TstFirmwareWindow::picker()
{
    Rig rig;
    rig.writtenWithin(300);
    rig.watcher.clear();
    QLineEdit *field = rig.probe->ui()->lineEdit_firmware_upgrade_path;

    const QString chosen = writeFile(files, "pick.bin", Firmware::encode("x\n"));
    // Queued before the click because the file dialog is modal and is answered inside click().
    rig.watcher.answerNextPicker(chosen);
    rig.probe->ui()->firmware_upgrade_path_pushButton->click();
    QCOMPARE(field->text(), QDir::toNativeSeparators(chosen));
    // Exactly one dialog was seen.
    QCOMPARE(rig.watcher.seen().size(), 1);
    const ModalWatcher::Seen seen = rig.watcher.seen().first();
    QCOMPARE(seen.className, QStringLiteral("QFileDialog"));
    QCOMPARE(seen.title, QStringLiteral("Open File"));
    QCOMPARE(seen.nameFilters, QStringList{"firmware file (*.bin *.hex)"});
    // The watcher records the dialog's starting directory in text; here it is the home directory.
    QCOMPARE(seen.text, QDir::homePath());
    QVERIFY(seen.hasParent);
    QCOMPARE(seen.fileMode, int(QFileDialog::ExistingFile));

    // Cancelled: the field is emptied.
    rig.watcher.answerNextPicker(QString());
    rig.probe->ui()->firmware_upgrade_path_pushButton->click();
    QCOMPARE(field->text(), QString());
    QCOMPARE(rig.writtenWithin(200), QByteArray()); // choosing sends nothing
}

QTEST_MAIN(TstFirmwareWindow)
#include "tst_firmwarewindow.moc"
