// One exchange at a time: a click that would start a second exchange while
// one starts or waits for the logger is dropped, through the real window,
// serial link and pseudo-terminal against the simulated logger. Every
// exchange's start runs pauses and boxes that handle events, so the second
// click comes at the first pass of an event loop once the row's moment has
// come: no timing decides where it lands.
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

using namespace windowwaits;

namespace {

const QString savedText = QStringLiteral("Data save finished!");
const QString erasedText = QStringLiteral("Erase memory completed!");
const QString uploadedText = QStringLiteral("Firmware updating finished!");
const QString timeOutText = QStringLiteral("Connect Device Time Out failed!");

// When the second click comes.
enum class Moment {
    Starting,        // at once: inside the first click's opening pauses
    Confirmed,       // once the erase's confirmation has been answered
    ConnectAwaited,  // once the logger has the first "#down"
    SpeedChange,     // while the download reopens the port at 115200
    VersionAwaited,  // once the (silent) logger has "#ver"
    TimingOut,       // while the time-out's Stop has the port closed
    Erasing,         // once the logger erases and its dialog has hidden
    EraseEnding,     // once "Erase memory completed!" is answered
};

// What the logger received, one entry per command: "#ver@4800".
QStringList commandsOf(const std::vector<SimLogger::Received> &received, size_t from)
{
    QStringList out;
    for (size_t i = from; i < received.size(); ++i)
        out << QString::fromStdString(received[i].bytes).trimmed() + "@" + QString::number(received[i].speed);
    return out;
}

// A mouse click through the window system, as a user's: a modal box or
// dialog keeps it from the window.
void click(QWidget *button)
{
    QWidget *window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
}

// The first "#ver" after the start-up one goes unanswered.
void leaveSecondVersionUnanswered(SimLogger::Config &c)
{
    auto versions = std::make_shared<std::atomic<int>>(0);
    c.answerInstead = [versions](const std::string &command, unsigned, std::vector<std::string> &) {
        return command == "#ver\n" && ++*versions == 2;
    };
}

bool boxShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Moment)

class TestExchanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondClickIgnored_data();
    void secondClickIgnored();
    void stopFreesTheButtons();

private:
    std::unique_ptr<MainWindow> newWindow(const SimLogger &sim);

    QTemporaryDir settingsDir;
    QList<QextPortInfo> ports;
};

void TestExchanges::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QextSerialEnumerator::setPortSource([this] { return ports; });
}

// The window on the logger's port, once the start-up Check Info is
// answered; null if it never is.
std::unique_ptr<MainWindow> TestExchanges::newWindow(const SimLogger &sim)
{
    QextPortInfo info;
    info.portName = QString::fromStdString(sim.portPath());
    info.vendorID = 0x10c4;
    ports = {info};
    auto w = std::make_unique<MainWindow>();
    w->show();
    MainWindowProbe p(*w);
    if (!waitFor([&] { return p.status() == "complete" && p.totalKB() > 0; }))
        return nullptr;
    return w;
}

void TestExchanges::secondClickIgnored_data()
{
    QTest::addColumn<QString>("first");  // the buttons' object names
    QTest::addColumn<QString>("second");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QStringList>("commands"); // what the logger gets; "firmware" for the file's lines
    QTest::addColumn<QStringList>("boxes");

    const QString check = "checkinfo_pushButton_", download = "download_pushButton",
                  erase = "erase_memory_pushButton", upload = "firmware_upgrade_pushButton";
    const QStringList downloaded{"#ver@4800", "#down@4800", "#down@115200"};
    const QStringList erased{"#erase@4800", "#ver@4800"};

    QTest::newRow("Check Info twice") << check << check << Moment::Starting << QStringList{"#ver@4800"}
                                      << QStringList();
    QTest::newRow("Data Download twice") << download << download << Moment::Starting << downloaded
                                         << QStringList{savedText};
    QTest::newRow("Data Download twice, #connect awaited")
        << download << download << Moment::ConnectAwaited << downloaded << QStringList{savedText};
    QTest::newRow("Data Download twice, port reopening")
        << download << download << Moment::SpeedChange << downloaded << QStringList{savedText};
    QTest::newRow("Erase Memory twice") << erase << erase << Moment::Confirmed << erased
                                        << QStringList{QString(), erasedText};
    QTest::newRow("Download Update twice") << upload << upload << Moment::Starting << QStringList{"firmware"}
                                           << QStringList{uploadedText};
    // Until the time-out has ended the exchange.
    QTest::newRow("Data Download while #Ver: is awaited")
        << check << download << Moment::VersionAwaited << QStringList{"#ver@4800"} << QStringList{timeOutText};
    QTest::newRow("Data Download during the time-out")
        << check << download << Moment::TimingOut << QStringList{"#ver@4800"} << QStringList{timeOutText};
    QTest::newRow("Check Info while erasing") << erase << check << Moment::Erasing << erased
                                              << QStringList{QString(), erasedText};
    QTest::newRow("Check Info while the erase ends") << erase << check << Moment::EraseEnding << erased
                                                     << QStringList{QString(), erasedText};
}

void TestExchanges::secondClickIgnored()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(Moment, moment);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, boxes);

    nmeagen::Options o;
    o.seed = 11;
    o.days = 2;
    o.fixesPerDay = 40;
    const nmeagen::Log log = nmeagen::generate(o);
    const QList<QByteArray> firmware = firmwarefiles::lines(8);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString dataFolder = files.filePath("data");
    QVERIFY(QDir().mkpath(dataFolder));
    const QString firmwarePath = firmwarefiles::write(files, "firmware.hex", firmware);
    QVERIFY(!firmwarePath.isEmpty());

    SimLogger::Config c;
    c.dataLines = log.lines;
    c.firmwareLineCount = size_t(firmware.size());
    if (moment == Moment::Erasing)
        c.eraseTime = std::chrono::hours(1); // ended by the test, once the click is in
    if (moment == Moment::VersionAwaited || moment == Moment::TimingOut)
        leaveSecondVersionUnanswered(c);
    SimLogger sim(c);
    ModalWatcher watcher; // before the window
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    // The firmware panel unfolded, as its tick box does it.
    p.ui()->groupBox_5->setChecked(true);
    emit p.ui()->groupBox_5->clicked(true);
    p.ui()->lineEdit_Gps_Data_path->setEditText(dataFolder);
    p.ui()->lineEdit_firmware_upgrade_path->setText(firmwarePath);
    watcher.clear();
    const size_t before = sim.received().size();

    auto button = [&](const QString &name) {
        QPushButton *b = w->findChild<QPushButton *>(name);
        if (!b || !b->isEnabled())
            qFatal("no enabled button %s", qPrintable(name));
        return b;
    };
    QPushButton *firstButton = button(first);
    QPushButton *secondButton = button(second);

    if (first == "erase_memory_pushButton")
        watcher.answerNextBox(QMessageBox::Yes);
    // Should the second click get through, it gets its confirmation too.
    if (second == "erase_memory_pushButton")
        watcher.answerNextBox(QMessageBox::Yes);

    auto received = [&](const char *command) { return !sim.received(command).empty(); };
    std::function<bool()> when;
    switch (moment) {
    case Moment::Starting:
        when = [] { return true; };
        break;
    case Moment::Confirmed:
        when = [&] { return !watcher.boxes().isEmpty() && !boxShown(); };
        break;
    case Moment::ConnectAwaited:
        when = [&] { return received("#down\n"); };
        break;
    case Moment::SpeedChange:
        when = [&] { return received("#down\n") && !p.serial().isOpen(); };
        break;
    case Moment::VersionAwaited:
        when = [&] { return sim.received("#ver\n").size() == 2; };
        break;
    case Moment::TimingOut:
        when = [&] { return p.counter() == 50 && !p.serial().isOpen(); };
        break;
    case Moment::Erasing:
        // The erase dialog, modal, has hidden itself by then.
        when = [&] { return received("#erase\n") && p.status() == "erasing" && p.pd() && !p.pd()->isVisible(); };
        break;
    case Moment::EraseEnding:
        when = [&] { return watcher.boxTexts().contains(erasedText) && !boxShown(); };
        break;
    }
    WhenThen secondClick(when, [&] { click(secondButton); });

    click(firstButton);
    QVERIFY(waitFor([&] { return secondClick.done; }));
    if (moment == Moment::Erasing)
        sim.sendQueuedNow();

    // The first exchange runs to its end, as if the second click had never
    // come; the box that ends it is the last.
    const QString last = boxes.isEmpty() ? QString() : boxes.last();
    QVERIFY(waitFor([&] {
        return (boxes.isEmpty() || watcher.boxTexts().contains(last)) && !p.pd() && !p.downloading()
               && p.status() != "working" && p.status() != "erasing" && sim.waitUntilIdle(std::chrono::milliseconds(0));
    }));
    QVERIFY(TickCounter(w.get()).waitForTicks(3)); // nothing further comes
    QCOMPARE(watcher.boxTexts(), boxes);

    const QStringList got = commandsOf(sim.received(), before);
    if (commands == QStringList{"firmware"}) {
        QList<QByteArray> lines;
        for (size_t i = before; i < sim.received().size(); ++i) {
            QCOMPARE(sim.received()[i].speed, 115200u);
            lines << QByteArray::fromStdString(sim.received()[i].bytes);
        }
        QCOMPARE(lines, firmware); // each line once, in order
    } else {
        QCOMPARE(got, commands);
    }
    if (first == "download_pushButton") {
        QStringList expected;
        for (const nmeagen::DayFile &f : log.files) {
            expected << QString::fromStdString(f.name);
            QFile file(QDir(dataFolder).filePath(QString::fromStdString(f.name)));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QVERIFY2(file.readAll() == QByteArray::fromStdString(f.content), qPrintable(file.fileName()));
        }
        QCOMPARE(QDir(dataFolder).entryList(QDir::Files), expected);
    } else {
        QVERIFY(QDir(dataFolder).entryList(QDir::Files).isEmpty());
    }

    // Once the exchange has ended, the buttons work as before.
    watcher.clear();
    const size_t asked = sim.received("#ver\n").size();
    click(button("checkinfo_pushButton_"));
    QVERIFY(waitFor([&] { return p.status() == "complete" && sim.received("#ver\n").size() == asked + 1; }));
    QVERIFY(sim.received("#ver\n").back().answered);
    QVERIFY(watcher.boxes().isEmpty());

    w.reset(); // before its logger goes
}

// Stop leaves a wait behind: Open resumes no exchange, and Check Info works.
void TestExchanges::stopFreesTheButtons()
{
    SimLogger::Config c;
    leaveSecondVersionUnanswered(c);
    SimLogger sim(c);
    ModalWatcher watcher;
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    watcher.clear();

    click(p.ui()->checkinfo_pushButton_);
    QVERIFY(waitFor([&] { return sim.received("#ver\n").size() == 2; }));
    QCOMPARE(p.status(), QStringLiteral("working"));
    click(p.ui()->stop_Button);
    QVERIFY(!p.serial().isOpen());
    click(p.ui()->open_Button);
    QVERIFY(p.serial().isOpen());
    click(p.ui()->checkinfo_pushButton_);
    QVERIFY(waitFor([&] { return p.status() == "complete"; }));
    QCOMPARE(int(sim.received("#ver\n").size()), 3);
    QVERIFY(sim.received("#ver\n").back().answered);
    QVERIFY(watcher.boxes().isEmpty());
    w.reset();
}

int main(int argc, char **argv)
{
    // A hang fails the test function instead of stalling the run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "200000");
    QApplication app(argc, argv);
    TestExchanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exchanges.moc"
