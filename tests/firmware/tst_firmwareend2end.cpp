// Erase and upload end to end: the real window and serial link against the
// simulated logger on a pseudo-terminal.
#include "firmware.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "simlogger.h"
#include "ui_mainwindow.h"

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
        const QString port = QString::fromStdString(logger.portPath());
        QextSerialEnumerator::setPortSource([port] {
            QextPortInfo info;
            info.portName = port;
            info.vendorID = 0x10c4;
            info.productID = 0xea60;
            return QList<QextPortInfo>{info};
        });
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

    std::vector<SimLogger::Received> at115200() const
    {
        std::vector<SimLogger::Received> out;
        for (const auto &r : logger.received())
            if (r.speed == 115200)
                out.push_back(r);
        return out;
    }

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
    QTRY_VERIFY_WITH_TIMEOUT(!rig.watcher.boxes().isEmpty(), 120000);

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

void TstFirmwareEnd2End::confirmedErase()
{
    SimLogger::Config config;
    config.freeKB = 1000;
    config.totalKB = 4096;
    config.eraseTime = 9000ms; // longer than the dialog's 20 ticks
    Rig rig(config);
    QTRY_COMPARE(rig.probe->freeKB(), 1000);
    QCOMPARE(rig.probe->totalKB(), 4096);
    rig.watcher.clear();
    const size_t before = rig.logger.received().size();

    rig.watcher.answerNextBox(QMessageBox::Yes);
    rig.probe->ui()->erase_memory_pushButton->click();

    QVERIFY(rig.logger.waitForReceived(before + 1, 2000ms));
    const auto erase = rig.logger.received("#erase\n");
    QCOMPARE(int(erase.size()), 1);
    QCOMPARE(erase.front().speed, 4800u);
    QVERIFY(erase.front().answered);
    QProgressDialog *pd = rig.probe->pd();
    QVERIFY(pd);
    QCOMPARE(pd->maximum(), 19);

    // The real timer's ticks: the dialog hides itself after about 20 of
    // them (4 s), while the status stays "erasing" and nothing times out.
    QElapsedTimer t;
    t.start();
    QTRY_VERIFY_WITH_TIMEOUT(!pd->isVisible(), 9000);
    const qint64 hiddenAfter = t.elapsed();
    QVERIFY2(hiddenAfter > 3000 && hiddenAfter < 7500, qPrintable(QString::number(hiddenAfter)));
    QCOMPARE(rig.probe->pd(), pd);
    QCOMPARE(rig.probe->status(), QStringLiteral("erasing"));
    QCOMPARE(rig.watcher.boxes().size(), 1); // the confirmation only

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
    QTRY_VERIFY_WITH_TIMEOUT(rig.watcher.boxes().size() == 2, 10000);
    QCOMPARE(rig.watcher.boxTexts().at(1), QStringLiteral("Erase memory completed!"));
    QVERIFY(!rig.probe->pd());
    QTRY_COMPARE(rig.probe->freeKB(), 4096);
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
