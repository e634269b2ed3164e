// Erase and upload end to end: the real window and serial link against the
// simulated logger on a pseudo-terminal.
#include "firmware.h"
#include "firmwarefiles.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "simlogger.h"
#include "ui_mainwindow.h"
#include "windowwaits.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

struct Rig
{
    explicit Rig(const SimLogger::Config &config) : logger(config)
    {
        usePort(logger);
        QextSerialEnumerator::setPortSource([this] { return ports; });
        window.reset(new MainWindow);
        probe.reset(new MainWindowProbe(*window));
        // The firmware panel starts folded, its buttons disabled; unfold it
        // as the user does.
        probe->ui()->groupBox_5->setChecked(true);
    }
    ~Rig()
    {
        window.reset();
        QextSerialEnumerator::setPortSource({});
    }

    // The one port listed from now on.
    void usePort(const SimLogger &device)
    {
        QextPortInfo info;
        info.portName = QString::fromStdString(device.portPath());
        info.vendorID = 0x10c4;
        info.productID = 0xea60;
        ports = {info};
    }

    std::vector<SimLogger::Received> at115200() const
    {
        std::vector<SimLogger::Received> out;
        for (const auto &r : logger.received())
            if (r.speed == 115200)
                out.push_back(r);
        return out;
    }

    QList<QextPortInfo> ports;
    SimLogger logger;
    ModalWatcher watcher; // before the window
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

} // namespace

class TstFirmwareEnd2End : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadTwoThousandLines();
    void longestLineGoesWhole();
    void fileChangedWhileSent_data();
    void fileChangedWhileSent();
    void uploadFailures_data();
    void uploadFailures();
    void confirmedErase();

private:
    QTemporaryDir settingsDir;
    QTemporaryDir files;
};

void TstFirmwareEnd2End::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QVERIFY(files.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

void TstFirmwareEnd2End::uploadTwoThousandLines()
{
    // Lines of varying length and content, high bytes included; none holds
    // a zero byte, so every byte must reach the logger.
    const int lineCount = 2000;
    QByteArray plain;
    QList<QByteArray> lines;
    for (int i = 0; i < lineCount; ++i) {
        QByteArray line = "@L" + QByteArray::number(i).rightJustified(4, '0') + ' ';
        for (int k = 0; k < (i * 7) % 90; ++k)
            line.append(char(0x20 + (i + k * 13) % 0xDF)); // 0x20 .. 0xFE
        line.append('\n');
        lines.append(line);
        plain.append(line);
    }
    QFile file(files.filePath("firmware.hex"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Firmware::encode(plain)), qint64(plain.size()));
    file.close();

    SimLogger::Config config;
    config.firmwareLineCount = size_t(lineCount);
    Rig rig(config);
    QTRY_COMPARE(rig.probe->status(), QStringLiteral("complete")); // start-up Check Info answered
    rig.watcher.clear();
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(file.fileName());

    rig.probe->ui()->firmware_upgrade_pushButton->click();
    // Waits without sleeping between events: each line waits for its answer.
    QVERIFY(rig.watcher.waitForDialogs(1, 240000));

    QCOMPARE(rig.watcher.boxTexts(), QStringList{"Firmware updating finished!"});
    const auto received = rig.at115200();
    QCOMPARE(int(received.size()), lineCount);
    QByteArray joined;
    for (int i = 0; i < lineCount; ++i) {
        const QByteArray got = QByteArray::fromStdString(received[size_t(i)].bytes);
        if (got != lines.at(i))
            QFAIL(qPrintable(QString("line %1 differs").arg(i)));
        QVERIFY(received[size_t(i)].answered);
        joined.append(got);
    }
    QCOMPARE(joined, plain);
    QCOMPARE(rig.probe->progress(), plain.size());
    QTRY_VERIFY(!rig.probe->pd());
    QCOMPARE(QByteArray::fromStdString(rig.logger.sent()).count("@lcomplete"), 1);
}

void TstFirmwareEnd2End::fileChangedWhileSent_data()
{
    QTest::addColumn<bool>("rewrite"); // else removed
    QTest::newRow("rewritten in place") << true;
    QTest::newRow("removed") << false;
}

// What goes out is the file as it was checked when the upload began,
// whatever becomes of it on disk meanwhile: a firmware image half old,
// half new would be the worst thing to flash.
void TstFirmwareEnd2End::fileChangedWhileSent()
{
    QFETCH(bool, rewrite);
    // More than any buffered read takes at once, so that a reader going
    // back to the disk would see the change.
    const QList<QByteArray> checked = firmwarefiles::lines(1000);
    QByteArray replacement;
    for (QByteArray line : checked)
        replacement += line.replace("0A1B2C3D", "F0E1D2C3");
    const QString path = firmwarefiles::write(files, "changing.hex", checked);
    QVERIFY(!path.isEmpty());

    SimLogger::Config config;
    config.firmwareLineCount = size_t(checked.size());
    Rig rig(config);
    QTRY_COMPARE(rig.probe->status(), QStringLiteral("complete"));
    rig.watcher.clear();
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(path);

    windowwaits::WhenThen change([&] { return rig.at115200().size() >= 3; }, [&] {
        if (rewrite) {
            QFile f(path); // the same file, truncated and written over
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Firmware::encode(replacement)) < 0)
                qFatal("cannot rewrite the firmware file");
        } else if (!QFile::remove(path)) {
            qFatal("cannot remove the firmware file");
        }
    });
    rig.probe->ui()->firmware_upgrade_pushButton->click();
    QVERIFY(rig.watcher.waitForDialogs(1, 240000));
    QVERIFY(change.done);

    QCOMPARE(rig.watcher.boxTexts(), QStringList{"Firmware updating finished!"});
    QList<QByteArray> got;
    for (const SimLogger::Received &r : rig.at115200())
        got << QByteArray::fromStdString(r.bytes);
    QCOMPARE(got, checked);
}

void TstFirmwareEnd2End::longestLineGoesWhole()
{
    // 254 bytes and the line feed fill the line buffer but for its zero.
    QByteArray longest;
    for (int k = 0; k < 254; ++k)
        longest.append(char(0x20 + (k * 31) % 0xDF)); // 0x20 .. 0xFE
    longest.append('\n');
    QCOMPARE(longest.size(), 255);
    const QList<QByteArray> lines{"@L0001 0A0B\n", longest, "@L0003 end\n"};
    const QString path = firmwarefiles::write(files, "longest.hex", lines);
    QVERIFY(!path.isEmpty());

    SimLogger::Config config;
    config.firmwareLineCount = size_t(lines.size());
    Rig rig(config);
    QTRY_COMPARE(rig.probe->status(), QStringLiteral("complete"));
    rig.watcher.clear();
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(path);

    rig.probe->ui()->firmware_upgrade_pushButton->click();
    QVERIFY(rig.watcher.waitForDialogs(1, 60000));

    QCOMPARE(rig.watcher.boxTexts(), QStringList{"Firmware updating finished!"});
    const auto received = rig.at115200();
    QCOMPARE(int(received.size()), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(QByteArray::fromStdString(received[size_t(i)].bytes), lines.at(i));
    QCOMPARE(rig.probe->progress(), 255 + 12 + 11);
}

void TstFirmwareEnd2End::uploadFailures_data()
{
    QTest::addColumn<bool>("rejected"); // else the logger falls silent
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("status");

    // No answer to the third line: the time-out closes the dialog and the
    // port.
    QTest::newRow("logger falls silent")
        << false << QStringList{"Connect Device Time Out failed!"} << false << "ready";
    // "@lerror" for it: the one failure box, and no time-out after it.
    QTest::newRow("@lerror") << true << QStringList{"Upgrade Failed."} << true << "complete";
}

void TstFirmwareEnd2End::uploadFailures()
{
    QFETCH(bool, rejected);
    QFETCH(QStringList, boxes);
    QFETCH(bool, portOpen);
    QFETCH(QString, status);

    const QList<QByteArray> lines = firmwarefiles::lines(5);
    const QString path = firmwarefiles::write(files, "failing.hex", lines);
    QVERIFY(!path.isEmpty());
    const std::string third = lines.at(2).toStdString();
    SimLogger::Config config;
    if (rejected)
        config.rejectFirmwareLine = [third](const std::string &line) { return line == third; };
    else
        config.answerInstead = [third](const std::string &command, unsigned speed, std::vector<std::string> &) {
            return speed == 115200 && command == third;
        };
    Rig rig(config);
    QTRY_COMPARE(rig.probe->status(), QStringLiteral("complete"));
    rig.watcher.clear();
    int replies = 0; // counted once the window has handled each
    // Replies still queued at the end go with this, not to a dead `replies`.
    QObject replyCounter;
    connect(&rig.probe->serial(), &QAsyncSerial::lineReceived, &replyCounter, [&] { ++replies; });
    rig.probe->ui()->lineEdit_firmware_upgrade_path->setText(path);

    rig.probe->ui()->firmware_upgrade_pushButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.at115200().size() == 3 && replies == (rejected ? 3 : 2), 60000);

    // Ticks enough for any count to run out.
    for (int i = 0; i < 120; ++i)
        rig.probe->tick();

    QCOMPARE(rig.watcher.boxTexts(), boxes);
    QVERIFY(!rig.probe->pd());
    QCOMPARE(rig.probe->serial().isOpen(), portOpen);
    QCOMPARE(rig.probe->status(), status);
    QCOMPARE(rig.probe->counter(), -1);
    QCOMPARE(int(rig.at115200().size()), 3); // nothing after the failed line
    QCOMPARE(rig.probe->progress(), lines[0].size() + lines[1].size() + lines[2].size());
}

void TstFirmwareEnd2End::confirmedErase()
{
    SimLogger::Config config;
    config.freeKB = 1000;
    config.totalKB = 4096;
    config.eraseTime = std::chrono::hours(1); // the test ends it, once the ticks have run
    Rig rig(config);
    QTRY_COMPARE(rig.probe->freeKB(), 1000);
    QCOMPARE(rig.probe->totalKB(), 4096);
    rig.watcher.clear();
    const size_t before = rig.logger.received().size();

    QElapsedTimer t;
    t.start(); // the dialog shows within the click
    rig.watcher.answerNextBox(QMessageBox::Yes);
    rig.probe->ui()->erase_memory_pushButton->click();

    QVERIFY(rig.logger.waitForReceived(before + 1, 30000ms));
    const auto erase = rig.logger.received("#erase\n");
    QCOMPARE(int(erase.size()), 1);
    QCOMPARE(erase.front().speed, 4800u);
    QVERIFY(erase.front().answered);
    QProgressDialog *pd = rig.probe->pd();
    QVERIFY(pd);
    QCOMPARE(pd->maximum(), 19);

    // The real timer's ticks: the dialog hides itself after 20 of them
    // (4 s; no fewer than 19 intervals of 200 ms), while the status stays
    // "erasing" and nothing times out.
    QTRY_VERIFY_WITH_TIMEOUT(!pd->isVisible(), 60000);
    const qint64 hiddenAfter = t.elapsed();
    QVERIFY2(hiddenAfter > 3000, qPrintable(QString::number(hiddenAfter)));
    QCOMPARE(rig.probe->pd(), pd);
    QCOMPARE(rig.probe->status(), QStringLiteral("erasing"));
    QCOMPARE(rig.watcher.boxes().size(), 1); // the confirmation only

    // Past the 21st tick the hidden dialog counts from 0 again: the erase
    // never reaches the count that ends an interrupted upload in a time-out.
    QTRY_VERIFY_WITH_TIMEOUT(pd->value() >= 15, 60000);
    QCOMPARE(rig.probe->status(), QStringLiteral("erasing"));
    QCOMPARE(rig.watcher.boxes().size(), 1);

    // The bar as the new "#Ver:" comes in, before its "#mem:" sets it again.
    int barAtVersion = -2;
    QProgressBar *bar = rig.probe->ui()->flashmemory_progressBar;
    connect(rig.window.get(), &MainWindow::found_ver, this, [&] {
        if (rig.watcher.boxes().size() == 2)
            barAtVersion = bar->value();
    });
    QVERIFY(bar->value() >= 0);

    // "#erasecomplete": the box, the reset bar and a fresh Check Info whose
    // "#mem:" shows the emptied memory.
    rig.logger.sendQueuedNow();
    QTRY_VERIFY_WITH_TIMEOUT(rig.watcher.boxes().size() == 2, 60000);
    QCOMPARE(rig.watcher.boxTexts().at(1), QStringLiteral("Erase memory completed!"));
    QVERIFY(!rig.probe->pd());
    QTRY_COMPARE_WITH_TIMEOUT(rig.probe->freeKB(), 4096, 60000);
    QCOMPARE(barAtVersion, -1);
    QCOMPARE(rig.probe->totalKB(), 4096);
    const auto ver = rig.logger.received("#ver\n");
    QVERIFY(ver.size() >= 2);
    QCOMPARE(ver.back().speed, 4800u);
    QVERIFY(ver.back().at > erase.front().at);
    QCOMPARE(rig.probe->status(), QStringLiteral("complete"));
}

QTEST_MAIN(TstFirmwareEnd2End)
#include "tst_firmwareend2end.moc"
