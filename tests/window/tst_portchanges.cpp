// Another serial port that arrives or leaves in the middle of an exchange,
// through the real window, serial link and pseudo-terminals against two
// simulated loggers: the exchange keeps its port and runs to its end as if
// nothing had happened, and the refill's Check Info comes once it is over,
// on that port. The other logger hears nothing.
#include "exchangetest.h"
#include "firmwarefiles.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "nmeagen.h"
#include "simlogger.h"
#include "windowwaits.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace exchangetest;
using namespace windowwaits;

namespace {

enum class Change {
    ListedBefore, // a port arrives that the enumerator lists before the logger's
    ListedAfter,  // one that it lists after
    OtherRemoved, // a port listed beside the logger's leaves
};

enum class When {
    Starting, // in the exchange's first pause (the erase's after its confirmation)
    Waiting,  // while the exchange waits for the logger, its dialog shown
};

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(When)

class TestPortChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void portChangeMidExchange_data();
    void portChangeMidExchange();

private:
    QTemporaryDir settingsDir;
    QList<QextPortInfo> ports;
};

void TestPortChanges::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QextSerialEnumerator::setPortSource([this] { return ports; });
}

void TestPortChanges::portChangeMidExchange_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("button");
    QTest::addColumn<When>("when");

    const struct
    {
        Change change;
        const char *name;
    } changes[] = {{Change::ListedBefore, "a port listed first arrives"},
                   {Change::ListedAfter, "a port listed after arrives"},
                   {Change::OtherRemoved, "another port leaves"}};
    const struct
    {
        const char *button;
        const char *name;
    } exchanges[] = {{"checkinfo_pushButton_", "Check Info"},
                     {"download_pushButton", "Data Download"},
                     {"erase_memory_pushButton", "Erase Memory"},
                     {"firmware_upgrade_pushButton", "Download Update"}};
    for (const auto &c : changes)
        for (const auto &e : exchanges)
            for (const When when : {When::Starting, When::Waiting})
                QTest::addRow("%s, %s, %s", e.name, c.name, when == When::Starting ? "starting" : "waiting")
                    << c.change << QString::fromLatin1(e.button) << when;
}

void TestPortChanges::portChangeMidExchange()
{
    QFETCH(Change, change);
    QFETCH(QString, button);
    QFETCH(When, when);
    const bool checkInfo = button == "checkinfo_pushButton_";
    const bool download = button == "download_pushButton";
    const bool erase = button == "erase_memory_pushButton";
    const bool upload = button == "firmware_upgrade_pushButton";

    const Material m(3, 12);
    QVERIFY(m.valid());

    // The logger decides where the change comes while it waits: Check
    // Info's answer and the erase's end are sent by the test, and the data
    // lines stop halfway until released.
    SimLogger::Config c = m.loggerConfig();
    if (when == When::Waiting) {
        c.holdAfterDataLines = m.log.lines.size() / 2;
        c.eraseTime = std::chrono::hours(1);
    }
    auto versions = std::make_shared<std::atomic<int>>(0);
    if (checkInfo && when == When::Waiting)
        c.answerInstead = [versions](const std::string &command, unsigned, std::vector<std::string> &) {
            return command == "#ver\n" && ++*versions == 2;
        };
    SimLogger logger(c);
    SimLogger other;
    ports = {portOf(logger)};
    if (change == Change::OtherRemoved)
        ports.append(portOf(other));

    ModalWatcher watcher;
    auto w = startedWindow();
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    m.setUp(p);
    watcher.clear();
    const size_t before = logger.received().size();
    if (erase)
        watcher.answerNextBox(QMessageBox::Yes);

    std::function<bool()> moment;
    if (when == When::Starting) {
        moment = [&] { return !erase || (!watcher.boxes().isEmpty() && !boxShown()); };
    } else if (checkInfo) {
        moment = [&] { return logger.received("#ver\n").size() == 2; };
    } else if (download) {
        moment = [&] { return p.pd() && p.downloading() && logger.release(); };
    } else if (erase) {
        moment = [&] { return p.pd() && !logger.received("#erase\n").empty(); };
    } else {
        moment = [&] { return p.pd() && logger.received().size() >= before + 3; };
    }
    WhenThen portChange(moment, [&] {
        if (change == Change::ListedBefore)
            ports.prepend(portOf(other));
        else if (change == Change::ListedAfter)
            ports.append(portOf(other));
        else
            ports.removeLast();
        p.enumerator()->rescan();
    });

    click(w->findChild<QPushButton *>(button));
    QVERIFY(waitFor([&] { return portChange.done; }));
    // Whatever the logger still holds back goes now.
    if (checkInfo && when == When::Waiting) {
        logger.send("#Ver:" + c.version);
        logger.send("#mem:1000KB of 4096KB");
    }
    logger.release();
    logger.sendQueuedNow();

    // The logger gets the exchange's commands and lines once each, then
    // the refill's Check Info; the other port gets nothing.
    QStringList expected;
    if (checkInfo)
        expected = QStringList{"#ver@4800", "#ver@4800"};
    else if (download)
        expected = QStringList{"#ver@4800", "#down@4800", "#down@115200", "#ver@4800"};
    else if (erase)
        expected = QStringList{"#erase@4800", "#ver@4800"}; // the erase's own Check Info serves the refill's
    const size_t commands = upload ? size_t(m.firmware.size()) + 1 : size_t(expected.size());
    const QStringList ends = download ? QStringList{"Data save finished!"}
                             : erase  ? QStringList{QString(), "Erase memory completed!"}
                             : upload ? QStringList{"Firmware updating finished!"}
                                      : QStringList();
    QVERIFY(waitFor([&] {
        return logger.received().size() >= before + commands && !p.exchange().running() && !p.pd()
               && p.status() == "complete" && logger.waitUntilIdle(std::chrono::milliseconds(0));
    }));
    QVERIFY(TickCounter(w.get()).waitForTicks(3)); // nothing further comes
    QCOMPARE(watcher.boxTexts(), ends);

    const std::vector<SimLogger::Received> got = logger.received();
    if (upload) {
        QList<QByteArray> lines;
        for (size_t i = before; i + 1 < got.size(); ++i) {
            QCOMPARE(got[i].speed, 115200u);
            lines << QByteArray::fromStdString(got[i].bytes);
        }
        QCOMPARE(lines, m.firmware);
        QCOMPARE(commandsOf(got, got.size() - 1), QStringList{"#ver@4800"});
    } else {
        QCOMPARE(commandsOf(got, before), expected);
    }
    QVERIFY(got.back().answered);
    QVERIFY(other.received().empty());
    QCOMPARE(p.ui()->portName_comboBox->currentText(), "    " + portOf(logger).portName);

    if (download)
        QCOMPARE(m.missingDayFile(), QString());
    else
        QVERIFY(m.dayFiles().isEmpty());
    w.reset(); // before its loggers go
}

int main(int argc, char **argv)
{
    // A hang fails the test function instead of stalling the run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "200000");
    QApplication app(argc, argv);
    TestPortChanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portchanges.moc"
