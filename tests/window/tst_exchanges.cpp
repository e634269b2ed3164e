// One exchange at a time, and each ends once: a click that would start a
// second exchange while one starts or waits for the logger is dropped, Stop
// ends the running one wherever it stands, and a reply that comes after
// its end starts nothing. Through the real window, serial link and
// pseudo-terminal against the simulated logger. Every exchange's steps run
// pauses and boxes that handle events, so what the test does comes at the
// first pass of an event loop once the row's moment has come, or waits in
// the window's queue for the next one: no timing decides where it lands.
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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace exchangetest;
using namespace windowwaits;

namespace {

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

// The first "#ver" after the start-up one goes unanswered.
void leaveSecondVersionUnanswered(SimLogger::Config &c)
{
    auto versions = std::make_shared<std::atomic<int>>(0);
    c.answerInstead = [versions](const std::string &command, unsigned, std::vector<std::string> &) {
        return command == "#ver\n" && ++*versions == 2;
    };
}

// Stops once and times out once, as a window in use has: neither may leave
// anything behind that changes the next exchange. False if either did not.
bool wear(MainWindowProbe &p, SimLogger &sim, ModalWatcher &watcher)
{
    p.ui()->stop_Button->click();
    if (p.serial().isOpen())
        return false;
    p.ui()->open_Button->click();
    sim.update([](SimLogger::Config &c) { c.silent = true; });
    p.ui()->checkinfo_pushButton_->click();
    for (int i = 0; i < 2 * Exchange::TimeOutTicks && !watcher.boxTexts().contains(timeOutText); ++i)
        p.tick();
    sim.update([](SimLogger::Config &c) { c.silent = false; });
    if (watcher.boxTexts() != QStringList{timeOutText})
        return false;
    p.ui()->open_Button->click();
    return p.serial().isOpen() && !p.exchange().running();
}

} // namespace

Q_DECLARE_METATYPE(Moment)

namespace {

// Where Stop comes in an exchange's own steps.
enum class StopAt {
    FirstPause,   // the first pause of the port's reopening (after the erase's confirmation)
    PortClosed,   // its second pause, the port closed
    AfterVersion, // the download's pause after its Check Info
    SpeedChange,  // the download's reopening at 115200 after "#connect"
};

// Where a reply that nothing asked for comes.
enum class Stray {
    InStopPause,      // queued when Stop is clicked on a Check Info that waits
    Idle,             // after the start-up
    InPlaceOfVersion, // as the answer to a Check Info's "#ver"
};

} // namespace

Q_DECLARE_METATYPE(StopAt)
Q_DECLARE_METATYPE(Stray)

class TestExchanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondClickIgnored_data();
    void secondClickIgnored();
    void stopFreesTheButtons();
    void stopInTheStartUpSteps_data();
    void stopInTheStartUpSteps();
    void lateConnectStartsNothing_data();
    void lateConnectStartsNothing();
    void strayRepliesLeaveTheButtonsFree_data();
    void strayRepliesLeaveTheButtonsFree();
    void secondCopyOnTheHeldPortSendsNothing();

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
    ports = {portOf(sim)};
    return startedWindow();
}

void TestExchanges::secondClickIgnored_data()
{
    QTest::addColumn<bool>("worn");      // the window has stopped once and timed out once
    QTest::addColumn<QString>("first");  // the buttons' object names
    QTest::addColumn<QString>("second");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QStringList>("commands"); // what the logger gets; "firmware" for the file's lines
    QTest::addColumn<QStringList>("boxes");

    const QString check = "checkinfo_pushButton_", download = "download_pushButton",
                  erase = "erase_memory_pushButton", upload = "firmware_upgrade_pushButton";
    const QStringList downloaded{"#ver@4800", "#down@4800", "#down@115200"};
    const QStringList erased{"#erase@4800", "#ver@4800"};

    for (const bool worn : {false, true}) {
        auto row = [worn](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QString::fromLatin1(name) + (worn ? ", worn" : ""))) << worn;
        };
        row("Check Info twice") << check << check << Moment::Starting << QStringList{"#ver@4800"} << QStringList();
        row("Data Download twice") << download << download << Moment::Starting << downloaded
                                   << QStringList{savedText};
        row("Data Download twice, #connect awaited")
            << download << download << Moment::ConnectAwaited << downloaded << QStringList{savedText};
        row("Data Download twice, port reopening")
            << download << download << Moment::SpeedChange << downloaded << QStringList{savedText};
        row("Erase Memory twice") << erase << erase << Moment::Confirmed << erased
                                  << QStringList{QString(), erasedText};
        row("Download Update twice") << upload << upload << Moment::Starting << QStringList{"firmware"}
                                     << QStringList{uploadedText};
        // Until the time-out has ended the exchange.
        row("Data Download while #Ver: is awaited")
            << check << download << Moment::VersionAwaited << QStringList{"#ver@4800"} << QStringList{timeOutText};
        row("Data Download during the time-out")
            << check << download << Moment::TimingOut << QStringList{"#ver@4800"} << QStringList{timeOutText};
        row("Check Info while erasing") << erase << check << Moment::Erasing << erased
                                        << QStringList{QString(), erasedText};
        row("Check Info while the erase ends") << erase << check << Moment::EraseEnding << erased
                                               << QStringList{QString(), erasedText};
    }
}

void TestExchanges::secondClickIgnored()
{
    QFETCH(bool, worn);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(Moment, moment);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, boxes);

    const Material m(11, 8);
    QVERIFY(m.valid());
    SimLogger::Config c = m.loggerConfig();
    if (moment == Moment::Erasing)
        c.eraseTime = std::chrono::hours(1); // ended by the test, once the click is in
    if (moment == Moment::VersionAwaited || moment == Moment::TimingOut)
        leaveSecondVersionUnanswered(c);
    SimLogger sim(c);
    ModalWatcher watcher; // before the window
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    m.setUp(p);
    if (worn)
        QVERIFY(wear(p, sim, watcher));
    watcher.clear();
    const size_t before = sim.received().size();
    const size_t versionsBefore = sim.received("#ver\n").size();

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
        when = [&] { return sim.received("#ver\n").size() == versionsBefore + 1; };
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
        QCOMPARE(lines, m.firmware); // each line once, in order
    } else {
        QCOMPARE(got, commands);
    }
    if (first == "download_pushButton")
        QCOMPARE(m.missingDayFile(), QString());
    else
        QVERIFY(m.dayFiles().isEmpty());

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

void TestExchanges::stopInTheStartUpSteps_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<StopAt>("at");
    QTest::addColumn<QStringList>("before"); // what the logger has by then
    QTest::addColumn<bool>("thenOpen");      // Open is clicked right after Stop, in the same pause

    const QString check = "checkinfo_pushButton_", download = "download_pushButton",
                  erase = "erase_memory_pushButton", upload = "firmware_upgrade_pushButton";
    QTest::newRow("Check Info, first pause") << check << StopAt::FirstPause << QStringList() << false;
    QTest::newRow("Check Info, port closed") << check << StopAt::PortClosed << QStringList() << false;
    QTest::newRow("Data Download, first pause") << download << StopAt::FirstPause << QStringList() << false;
    QTest::newRow("Data Download, port closed") << download << StopAt::PortClosed << QStringList() << false;
    QTest::newRow("Data Download, after its Check Info")
        << download << StopAt::AfterVersion << QStringList{"#ver@4800"} << false;
    QTest::newRow("Data Download, after its Check Info, then Open")
        << download << StopAt::AfterVersion << QStringList{"#ver@4800"} << true;
    QTest::newRow("Data Download, changing speed")
        << download << StopAt::SpeedChange << QStringList{"#ver@4800", "#down@4800"} << false;
    QTest::newRow("Data Download, changing speed, then Open")
        << download << StopAt::SpeedChange << QStringList{"#ver@4800", "#down@4800"} << true;
    QTest::newRow("Erase Memory, confirmed") << erase << StopAt::FirstPause << QStringList() << false;
    QTest::newRow("Erase Memory, port closed") << erase << StopAt::PortClosed << QStringList() << false;
    QTest::newRow("Download Update, first pause") << upload << StopAt::FirstPause << QStringList() << false;
    QTest::newRow("Download Update, first pause, then Open")
        << upload << StopAt::FirstPause << QStringList() << true;
    QTest::newRow("Download Update, port closed") << upload << StopAt::PortClosed << QStringList() << false;
}

// Nothing of the exchange goes out after Stop, whichever of its steps Stop
// comes in, even on a port that Open has opened again at once; its dialog
// is gone and the buttons are free.
void TestExchanges::stopInTheStartUpSteps()
{
    QFETCH(QString, button);
    QFETCH(StopAt, at);
    QFETCH(QStringList, before);
    QFETCH(bool, thenOpen);

    const Material m(5, 4);
    QVERIFY(m.valid());
    SimLogger::Config c = m.loggerConfig();
    SimLogger sim(c);
    ModalWatcher watcher;
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    m.setUp(p);
    watcher.clear();
    const size_t start = sim.received().size();
    const bool confirms = button == "erase_memory_pushButton";
    if (confirms)
        watcher.answerNextBox(QMessageBox::Yes);

    auto received = [&](const char *command) { return !sim.received(command).empty(); };
    const bool confirmed = !confirms;
    std::function<bool()> when;
    switch (at) {
    case StopAt::FirstPause:
        when = [&] { return confirmed || (!watcher.boxes().isEmpty() && !boxShown()); };
        break;
    case StopAt::PortClosed:
        when = [&] { return !p.serial().isOpen(); };
        break;
    case StopAt::AfterVersion:
        when = [&] { return sim.received("#ver\n").size() > start; };
        break;
    case StopAt::SpeedChange:
        when = [&] { return received("#down\n") && !p.serial().isOpen(); };
        break;
    }
    // Whatever the window wrote before Stop has reached the logger by then.
    size_t atStop = 0;
    WhenThen stop(when, [&] {
        atStop = sim.received().size();
        click(p.ui()->stop_Button);
        if (thenOpen)
            click(p.ui()->open_Button);
    });
    click(w->findChild<QPushButton *>(button));
    QVERIFY(waitFor([&] { return stop.done && !p.exchange().running(); }));
    QVERIFY(TickCounter(w.get()).waitForTicks(3)); // the stopped steps have returned
    QCOMPARE(commandsOf(sim.received(), start), before);
    QVERIFY(!p.pd());
    QCOMPARE(p.serial().isOpen(), thenOpen);
    QCOMPARE(watcher.boxTexts(), confirms ? QStringList{QString()} : QStringList());

    // The logger gets the next Check Info right after what it had at Stop:
    // nothing of the stopped exchange came in between.
    click(p.ui()->open_Button);
    click(p.ui()->checkinfo_pushButton_);
    QVERIFY(waitFor([&] { return p.status() == "complete" && sim.received().size() > atStop; }));
    QCOMPARE(commandsOf(sim.received(), atStop), QStringList{"#ver@4800"});
    QVERIFY(sim.received().back().answered);
    QVERIFY(TickCounter(w.get()).waitForTicks(3));
    QCOMPARE(commandsOf(sim.received(), atStop), QStringList{"#ver@4800"});
    QVERIFY(m.dayFiles().isEmpty());
    w.reset();
}

void TestExchanges::lateConnectStartsNothing_data()
{
    QTest::addColumn<bool>("timeOut"); // else Stop
    QTest::newRow("in Stop's pause") << false;
    QTest::newRow("in the time-out's pause") << true;
}

// A "#connect" that comes once the download has begun to end, in the
// pauses of Stop or of the time-out, starts no transfer: no "#down" at
// 115200, no dialog left over a closed port, no wait.
void TestExchanges::lateConnectStartsNothing()
{
    QFETCH(bool, timeOut);

    QTemporaryDir data;
    QVERIFY(data.isValid());
    SimLogger::Config c;
    // "#down" goes unanswered until the test answers it.
    c.answerInstead = [](const std::string &command, unsigned speed, std::vector<std::string> &) {
        return command == "#down\n" && speed == 4800;
    };
    SimLogger sim(c);
    ModalWatcher watcher;
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    p.ui()->lineEdit_Gps_Data_path->setEditText(data.path());
    watcher.clear();
    const size_t start = sim.received().size();

    click(p.ui()->download_pushButton);
    QVERIFY(waitFor([&] { return !sim.received("#down\n").empty() && p.exchange().awaits(Exchange::Kind::Download); }));
    QSignalSpy connects(w.get(), &MainWindow::found_connect);
    RaisedLines lines(p.serial());
    const int raised = lines.raised();
    sim.send("#connect");
    QVERIFY(lines.waitUntilRaised(raised + 1)); // queued for the next event loop

    if (timeOut) {
        p.setCounter(Exchange::TimeOutTicks - 1);
        p.tick();
    } else {
        p.ui()->stop_Button->click();
    }
    QCOMPARE(connects.count(), 1); // handled in there
    QVERIFY(!p.pd());
    QVERIFY(!p.serial().isOpen());
    QVERIFY(!p.exchange().running());
    QCOMPARE(watcher.boxTexts(), timeOut ? QStringList{timeOutText} : QStringList());
    for (int i = 0; i < 2 * Exchange::TimeOutTicks; ++i)
        p.tick();
    QCOMPARE(watcher.boxTexts(), timeOut ? QStringList{timeOutText} : QStringList());

    click(p.ui()->open_Button);
    click(p.ui()->checkinfo_pushButton_);
    QVERIFY(waitFor([&] { return p.status() == "complete" && sim.received("#ver\n").size() == 3; }));
    QCOMPARE(commandsOf(sim.received(), start), (QStringList{"#ver@4800", "#down@4800", "#ver@4800"}));
    QVERIFY(QDir(data.path()).entryList(QDir::Files).isEmpty());
    w.reset();
}

void TestExchanges::strayRepliesLeaveTheButtonsFree_data()
{
    QTest::addColumn<Stray>("when");
    QTest::addColumn<QString>("reply");
    QTest::newRow("@LReady inside Stop's pause") << Stray::InStopPause << "@LReady";
    QTest::newRow("#connect inside Stop's pause") << Stray::InStopPause << "#connect";
    QTest::newRow("@lok when idle") << Stray::Idle << "@lok";
    QTest::newRow("#StartErase when idle") << Stray::Idle << "#StartErase";
    QTest::newRow("#StartErase in place of #Ver:") << Stray::InPlaceOfVersion << "#StartErase";
}

// A reply that no waiting exchange asked for leaves no wait behind: no
// time-out box follows, however long the window runs, and every button
// works.
void TestExchanges::strayRepliesLeaveTheButtonsFree()
{
    QFETCH(Stray, when);
    QFETCH(QString, reply);

    SimLogger::Config c;
    auto versions = std::make_shared<std::atomic<int>>(0);
    const std::string answer = when == Stray::InPlaceOfVersion ? reply.toStdString() : std::string();
    // The first "#ver" after the start-up one gets the stray reply, or none.
    if (when != Stray::Idle)
        c.answerInstead = [versions, answer](const std::string &command, unsigned,
                                             std::vector<std::string> &replies) {
            if (command != "#ver\n" || ++*versions != 2)
                return false;
            if (!answer.empty())
                replies = {answer};
            return true;
        };
    SimLogger sim(c);
    ModalWatcher watcher;
    auto w = newWindow(sim);
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    watcher.clear();
    RaisedLines lines(p.serial());
    const int raised = lines.raised();

    switch (when) {
    case Stray::InStopPause:
        click(p.ui()->checkinfo_pushButton_);
        QVERIFY(waitFor([&] { return sim.received("#ver\n").size() == 2; }));
        sim.send(reply.toStdString());
        QVERIFY(lines.waitUntilRaised(raised + 1));
        p.ui()->stop_Button->click(); // its first pause takes the reply
        QVERIFY(!p.serial().isOpen());
        p.ui()->open_Button->click();
        break;
    case Stray::Idle:
        sim.send(reply.toStdString());
        break;
    case Stray::InPlaceOfVersion:
        click(p.ui()->checkinfo_pushButton_);
        break;
    }
    QVERIFY(lines.waitUntilRaised(raised + 1));
    QVERIFY(TickCounter(w.get()).waitForTicks(1)); // the line is handled
    QVERIFY(p.serial().isOpen());
    for (int i = 0; i < 2 * Exchange::TimeOutTicks; ++i)
        p.tick();
    QVERIFY(watcher.boxes().isEmpty());

    const size_t asked = sim.received("#ver\n").size();
    click(p.ui()->checkinfo_pushButton_);
    QVERIFY(waitFor([&] { return p.status() == "complete" && sim.received("#ver\n").size() == asked + 1; }));
    QVERIFY(sim.received("#ver\n").back().answered);
    QVERIFY(watcher.boxes().isEmpty());
    w.reset();
}

// A second copy of the utility, started while the first holds the port,
// neither sends nor reads anything there: its start-up Check Info and one
// in the middle of the first copy's download show the cable box, and that
// download files every sentence the logger sends.
void TestExchanges::secondCopyOnTheHeldPortSendsNothing()
{
    const Material m(29, 8);
    QVERIFY(m.valid());
    SimLogger::Config c = m.loggerConfig();
    c.holdAfterDataLines = c.dataLines.size() / 2; // the rest once the second copy has tried
    SimLogger sim(c);
    ModalWatcher watcher;
    auto first = newWindow(sim);
    QVERIFY2(first, "the start-up Check Info got no answer");
    MainWindowProbe p(*first);
    m.setUp(p);
    watcher.clear();
    const size_t before = sim.received().size();

    MainWindow second;
    second.show();
    MainWindowProbe q(second);
    QCOMPARE(watcher.boxTexts(), QStringList{cableText});
    QVERIFY(!q.serial().isOpen());

    bool released = false;
    WhenThen secondCheckInfo(
        [&] {
            const auto down = sim.received("#down\n");
            return !down.empty() && down.back().speed == 115200 && !p.sentences().isEmpty()
                   && sim.waitUntilIdle(std::chrono::milliseconds(0));
        },
        [&] {
            click(q.ui()->checkinfo_pushButton_);
            released = sim.release();
        });
    click(p.ui()->download_pushButton);
    QVERIFY(waitFor([&] { return watcher.boxTexts().contains(savedText) && !p.downloading() && !p.pd(); }));
    QVERIFY(secondCheckInfo.done);
    QVERIFY(released);

    QCOMPARE(commandsOf(sim.received(), before), QStringList({"#ver@4800", "#down@4800", "#down@115200"}));
    QCOMPARE(watcher.boxTexts().count(cableText), 2);
    QCOMPARE(watcher.boxTexts().count(savedText), 1);
    QCOMPARE(watcher.boxTexts().size(), 3);
    QCOMPARE(m.missingDayFile(), QString());
    QVERIFY(!q.serial().isOpen());
    first.reset(); // before its logger goes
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
