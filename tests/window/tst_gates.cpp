// The gates of the one exchange: which replies count for the time-out,
// which end an exchange, and what a reply, a click or a lost link does in
// each of an exchange's phases. Through the real window, serial link and
// pseudo-terminal against the simulated logger. A line the test sends is
// raised by the link before the window goes on, so it waits in the
// window's queue for the next event loop: inside the pause or box the row
// names. The time-out's ticks are the probe's, counted one by one.
#include "exchangetest.h"
#include "firmwarefiles.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "nmeagen.h"
#include "simlogger.h"
#include "waituntil.h"
#include "windowwaits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace exchangetest;
using namespace windowwaits;

namespace {

// In place of a line: the port in use leaves the list, another stays.
const QString portRemoved = QStringLiteral("(port removed)");
// In place of a line: a click on Stop.
const QString stopClick = QStringLiteral("(Stop)");

const QStringList downloaded{"#ver@4800", "#down@4800", "#down@115200"};

enum class Run { None, CheckInfo, Download, Upload, Erase };

// Where the row's reply or click comes.
enum class State {
    Idle,         // no exchange runs
    Starting,     // the download's pause after its Check Info, the upload's first pause
    Waiting,      // the exchange waits for the logger, its dialog up, its count at 40
    BeforeItsReply, // so, and the logger's answer comes right behind
    OwnEnding,    // its ending box is open
    StopPause,    // the first pause of Stop, clicked while it waits
    TimeOutPause, // the first pause of the time-out's Stop
};

// What the row checks once the exchange is over.
enum class After {
    CheckInfo,    // Check Info is answered
    LinkFails,    // the link fails with the port still listed: nothing shows
    NextTimesOut, // an unanswered Check Info times out on its 50th tick
};

enum class Ending { Stop, TimeOut, LostLogger };

QList<QextPortInfo> ports;

QPushButton *buttonOf(const MainWindowProbe &p, Run run)
{
    switch (run) {
    case Run::CheckInfo:
        return p.ui()->checkinfo_pushButton_;
    case Run::Download:
        return p.ui()->download_pushButton;
    case Run::Upload:
        return p.ui()->firmware_upgrade_pushButton;
    case Run::Erase:
        return p.ui()->erase_memory_pushButton;
    case Run::None:
        break;
    }
    return nullptr;
}

QString endingBoxOf(Run run)
{
    return run == Run::Download ? savedText : run == Run::Upload ? uploadedText : erasedText;
}

bool dialogShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog *>(w) && w->isVisible())
            return true;
    return false;
}

// The logger leaves these "#ver" (counted from 1, the start-up's) and
// these firmware lines (from 1) unanswered, or answers them with
// `instead`; an erase it begins, it leaves unended.
struct Withheld
{
    QList<int> versions;
    QList<int> firmwareLines;
    std::string instead;
    bool eraseUnended = false;
};

void withhold(SimLogger::Config &c, const Withheld &w)
{
    auto versions = std::make_shared<std::atomic<int>>(0);
    auto lines = std::make_shared<std::atomic<int>>(0);
    const int last = int(c.firmwareLineCount);
    c.answerInstead = [w, versions, lines, last](const std::string &command, unsigned speed,
                                                 std::vector<std::string> &replies) {
        if (command == "#erase\n" && speed == 4800 && w.eraseUnended) {
            replies = {"#StartErase"};
            return true;
        }
        const bool firmwareLine = speed == 115200 && command != "#down\n";
        if (command == "#ver\n") {
            if (!w.versions.contains(++*versions))
                return false;
        } else if (firmwareLine && !w.firmwareLines.isEmpty()) {
            // Every line is answered here: the logger's own count of lines
            // would miss those taken.
            const int line = ++*lines;
            if (!w.firmwareLines.contains(line)) {
                replies = {line == last ? "@lcomplete" : "@lok"};
                return true;
            }
        } else {
            return false;
        }
        if (!w.instead.empty())
            replies = {w.instead};
        return true;
    };
}

// The window's own ticks are dropped while it lives: only the probe's
// count, so a row knows on which tick the time-out comes.
class OwnTicksHeld : public QObject
{
public:
    explicit OwnTicksHeld(QObject *window) : window(window) { window->installEventFilter(this); }
    ~OwnTicksHeld() override { window->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return watched == window && event->type() == QEvent::Timer;
    }

private:
    QObject *window;
};

// A logger, the window on its port (and on another logger's, listed after
// it, where a row needs one), and what the exchange works on.
struct Bench
{
    explicit Bench(const std::function<void(SimLogger::Config &)> &tune = {}, bool withOther = false)
        : m(17, 8)
    {
        SimLogger::Config c = m.loggerConfig();
        if (tune)
            tune(c);
        sim = std::make_unique<SimLogger>(c);
        if (withOther)
            other = std::make_unique<SimLogger>();
    }

    // False if the start-up Check Info got no answer.
    bool start()
    {
        ports = {portOf(*sim)};
        if (other)
            ports.append(portOf(*other));
        w = startedWindow();
        if (!w)
            return false;
        p = std::make_unique<MainWindowProbe>(*w);
        m.setUp(*p);
        lines = std::make_unique<RaisedLines>(p->serial());
        // After the window's own connection: runs once its slot has returned.
        QObject::connect(&p->serial(), &QAsyncSerial::lineReceived, &handledWatch, [this](const QString &line) {
            lastHandled = line;
            ++handled;
        });
        // Set as the download's Check Info writes "#ver": its pause follows.
        QObject::connect(w.get(), &MainWindow::do_waitting, &handledWatch, [this](const QString &, const QString &by) {
            if (by == QLatin1String("#ver") && p->exchange().kind() == Exchange::Kind::Download)
                downloadAsked = true;
        });
        watcher.clear();
        from = sim->received().size();
        return true;
    }

    // The line, raised by the link: it waits for the window's next event loop.
    bool queue(const QString &line)
    {
        const int n = lines->raised();
        sim->send(line.toStdString());
        return lines->waitUntilRaised(n + 1);
    }
    bool allHandled() const { return handled == lines->raised(); }

    void press(Run run)
    {
        if (run == Run::Erase)
            watcher.answerNextBox(QMessageBox::Yes);
        buttonOf(*p, run)->click();
    }

    // The exchange waits for the logger, as withheld() leaves it.
    bool waiting(Run run)
    {
        return waitFor([&] {
            switch (run) {
            case Run::CheckInfo:
                return sim->received("#ver\n").size() == 2 && p->exchange().awaits(run2kind(run));
            case Run::Download:
                return p->exchange().awaits(Exchange::Kind::Download) && p->pd() && p->downloading()
                       && sim->waitUntilIdle(std::chrono::milliseconds(0)) && allHandled();
            case Run::Upload:
                return sim->received().size() >= from + 3 && p->exchange().awaits(Exchange::Kind::Upload)
                       && p->pd() && allHandled();
            case Run::Erase:
                return !sim->received("#erase\n").empty() && p->exchange().awaits(Exchange::Kind::Erase)
                       && p->pd();
            case Run::None:
                break;
            }
            return true;
        });
    }
    // What the logger withheld comes now.
    void resume(Run run)
    {
        if (run == Run::Download)
            sim->release();
        else if (run == Run::Upload)
            sim->send("@lok");
        else if (run == Run::Erase)
            sim->send("#erasecomplete");
        else if (run == Run::CheckInfo) {
            sim->send("#Ver:KV-100 1.0.3");
            sim->send("#mem:1000KB of 4096KB");
        }
    }
    static Exchange::Kind run2kind(Run run)
    {
        return run == Run::CheckInfo  ? Exchange::Kind::CheckInfo
               : run == Run::Download ? Exchange::Kind::Download
               : run == Run::Upload   ? Exchange::Kind::Upload
               : run == Run::Erase    ? Exchange::Kind::Erase
                                      : Exchange::Kind::None;
    }

    void ticks(int n) const
    {
        for (int i = 0; i < n; ++i)
            p->tick();
    }
    // Probe ticks until the time-out box shows: how many it took, 0 if it
    // did not within three time-outs.
    int ticksToTimeOut() const
    {
        for (int i = 1; i <= 3 * Exchange::TimeOutTicks; ++i) {
            p->tick();
            if (watcher.boxTexts().contains(timeOutText))
                return i;
        }
        return 0;
    }

    // The exchange and whatever it set going (a Check Info it left for
    // after its end) are over; or, where it waits for nothing, it stands
    // still.
    bool settled(bool ends = true)
    {
        return waitFor([&] {
            const bool over = !p->exchange().running() && !p->exchange().checkInfoDeferred() && !p->pd();
            return (over || !ends) && !boxShown() && sim->waitUntilIdle(std::chrono::milliseconds(0))
                   && (!other || other->waitUntilIdle(std::chrono::milliseconds(0))) && allHandled();
        });
    }

    // The window's commands to the logger since the start, "firmware" and
    // "firmware:N" standing for all or the first N lines of the file.
    QStringList commands() const { return commandsOf(sim->received(), from); }
    QStringList expand(const QStringList &expected) const
    {
        QStringList out;
        for (const QString &e : expected) {
            if (!e.startsWith("firmware")) {
                out << e;
                continue;
            }
            const int n = e.contains(':') ? e.section(':', 1).toInt() : m.firmware.size();
            for (int i = 0; i < n; ++i)
                out << QString::fromLatin1(m.firmware[i]).trimmed() + "@115200";
        }
        return out;
    }

    // Check Info on the current port, from wherever the window stands.
    bool checkInfoWorks()
    {
        SimLogger &current =
            other && p->ui()->portName_comboBox->currentText() == "    " + portOf(*other).portName ? *other : *sim;
        if (!p->serial().isOpen())
            p->ui()->open_Button->click();
        watcher.clear();
        const size_t asked = current.received("#ver\n").size();
        p->ui()->checkinfo_pushButton_->click();
        return waitFor([&] { return p->status() == "complete" && current.received("#ver\n").size() == asked + 1; })
               && current.received("#ver\n").back().answered && watcher.boxes().isEmpty();
    }

    Material m;
    ModalWatcher watcher; // before the window
    std::unique_ptr<SimLogger> sim, other;
    std::unique_ptr<MainWindow> w; // goes before its loggers
    std::unique_ptr<MainWindowProbe> p;
    std::unique_ptr<RaisedLines> lines;
    QObject handledWatch;
    int handled = 0;
    QString lastHandled;
    bool downloadAsked = false;
    size_t from = 0;
};

} // namespace

Q_DECLARE_METATYPE(Run)
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(After)
Q_DECLARE_METATYPE(Ending)

class TestGates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lateLineInAnEndingBox_data();
    void lateLineInAnEndingBox();
    void unendedReplyKeepsTheCount_data();
    void unendedReplyKeepsTheCount();
    void repliesAtTheGates_data();
    void repliesAtTheGates();
    void dialogGoesFirst_data();
    void dialogGoesFirst();
    void downloadEndedInsideAFailureBox_data();
    void downloadEndedInsideAFailureBox();

private:
    QTemporaryDir settingsDir;
};

void TestGates::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QextSerialEnumerator::setPortSource([] { return ports; });
}

void TestGates::lateLineInAnEndingBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("late");

    const QString gprmc = QString::fromStdString(nmeagen::gprmc(2011, 6, 25, 10, 0, 0, 0, 48.85, 2.35));
    // While the download's finish box is open every line is still data;
    // elsewhere a line without a reply of its own is only noise.
    for (const QString &late : {QString(), gprmc, QString("@lok"), QString("#connect"), portRemoved})
        QTest::addRow("%s, %s", qPrintable(savedText), late.isEmpty() ? "an empty line" : qPrintable(late.left(12)))
            << savedText << late;
    for (const QString &late : {QString("@lok"), QString("#connect"), portRemoved})
        QTest::addRow("%s, %s", qPrintable(failedText), qPrintable(late)) << failedText << late;
    QTest::addRow("%s, @lok", qPrintable(uploadedText)) << uploadedText << "@lok";
    for (const QString &late : {QString("@lok"), QString("#connect")})
        QTest::addRow("%s, %s", qPrintable(erasedText), qPrintable(late)) << erasedText << late;
}

// Whatever comes while an ending box is open, and however long the box
// stays, the count does not run: no time-out box, nothing more goes out
// and no day file changes, during the box or after it.
void TestGates::lateLineInAnEndingBox()
{
    QFETCH(QString, box);
    QFETCH(QString, late);
    const bool removal = late == portRemoved;
    const Run run = box == savedText ? Run::Download : box == erasedText ? Run::Erase : Run::Upload;

    Bench b(
        [&](SimLogger::Config &c) {
            if (box == failedText)
                c.rejectFirmwareLine = [](const std::string &line) { return line.rfind("@L0003", 0) == 0; };
        },
        removal);
    QVERIFY2(b.start(), "the start-up Check Info got no answer");
    MainWindowProbe &p = *b.p;
    b.watcher.holdNextBox(box);

    int handledBefore = 0;
    QStringList inTheBox;
    WhenThen lateComes([&] { return b.watcher.holding(); },
                       [&] {
                           handledBefore = b.handled;
                           if (removal) {
                               ports.removeFirst();
                               p.enumerator()->rescan();
                           } else if (!b.queue(late)) {
                               qFatal("the late line was not raised");
                           }
                       });
    // Once the window has handled it, inside the box.
    WhenThen release([&] { return lateComes.done && (removal || b.handled > handledBefore); },
                     [&] {
                         b.ticks(2 * Exchange::TimeOutTicks);
                         inTheBox = b.watcher.boxTexts();
                         b.watcher.releaseHeld();
                     });
    b.press(run);
    QVERIFY(waitFor([&] { return release.done; }));
    QVERIFY(b.settled());
    QVERIFY(TickCounter(b.w.get()).waitForTicks(1));
    b.ticks(2 * Exchange::TimeOutTicks);

    const QStringList boxes = run == Run::Erase ? QStringList{QString(), box} : QStringList{box};
    QCOMPARE(inTheBox, boxes);
    QCOMPARE(b.watcher.boxTexts(), boxes);
    QStringList own = run == Run::Download ? downloaded
                      : run == Run::Erase  ? QStringList{"#erase@4800"}
                      : box == failedText  ? QStringList{"firmware:3"}
                                           : QStringList{"firmware"};
    // The erase's own Check Info goes to the current port.
    if (run == Run::Erase && !removal)
        own << "#ver@4800";
    QCOMPARE(b.commands(), b.expand(own));
    if (removal)
        QCOMPARE(commandsOf(b.other->received()), QStringList{"#ver@4800"});
    if (run == Run::Download)
        QCOMPARE(b.m.missingDayFile(), QString());
    else
        QVERIFY(b.m.dayFiles().isEmpty());
    QVERIFY(b.checkInfoWorks());
}

void TestGates::unendedReplyKeepsTheCount_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("reply");
    for (const Run run : {Run::Download, Run::Upload})
        for (const QString reply : {"#Ver:KV-100 1.0.3", "#mem:1000KB of 4096KB"})
            QTest::addRow("%s among %s", qPrintable(reply.left(5)),
                          run == Run::Download ? "the data lines" : "the upload's replies")
                << run << reply;
}

// A "complete" reply that ends no running exchange resets the count and
// leaves it running: silence after it ends in the time-out.
void TestGates::unendedReplyKeepsTheCount()
{
    QFETCH(Run, run);
    QFETCH(QString, reply);

    Bench b([&](SimLogger::Config &c) {
        if (run == Run::Download)
            c.holdAfterDataLines = 10;
        else
            withhold(c, {{}, {5}, reply.toStdString()}); // the fifth line's answer
    });
    QVERIFY2(b.start(), "the start-up Check Info got no answer");
    MainWindowProbe &p = *b.p;
    OwnTicksHeld held(b.w.get());

    b.press(run);
    if (run == Run::Download) {
        QVERIFY(b.waiting(run));
        QVERIFY(b.queue(reply));
    }
    QVERIFY(waitFor([&] { return b.lastHandled == reply && b.allHandled(); }));
    QVERIFY(p.exchange().awaits(Bench::run2kind(run)));
    QVERIFY(p.pd());

    // From -1 after the reset: the tick that makes 50 is the time-out's.
    QCOMPARE(b.ticksToTimeOut(), Exchange::TimeOutTicks + 1);
    QCOMPARE(b.watcher.boxTexts(), QStringList{timeOutText});
    QVERIFY(!p.pd());
    QVERIFY(!dialogShown());
    QVERIFY(!p.serial().isOpen());
    QVERIFY(!p.exchange().running());
    QCOMPARE(b.commands(), b.expand(run == Run::Download ? downloaded : QStringList{"firmware:5"}));
    QVERIFY(b.checkInfoWorks());
}

void TestGates::repliesAtTheGates_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("arrival");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<After>("after");

    const QStringList none;
    const QStringList firmware{"firmware"}, firstLines{"firmware:3"};
    const QStringList erase{"#erase@4800"}, version{"#ver@4800"};
    auto row = [](const char *name, Run run, State state, const QString &arrival) -> QTestData & {
        return QTest::newRow(name) << run << state << arrival;
    };

    // The closing replies.
    row("#downcomplete when idle", Run::None, State::Idle, "#downcomplete")
        << QStringList{noDataText} << none << After::CheckInfo;
    row("#downcomplete in the upload's first pause", Run::Upload, State::Starting, "#downcomplete")
        << QStringList{noDataText, uploadedText} << firmware << After::CheckInfo;
    row("#downcomplete again, Data save finished! open", Run::Download, State::OwnEnding, "#downcomplete")
        << QStringList{savedText} << downloaded << After::CheckInfo;
    row("#erasecomplete in the download's pause after its Check Info", Run::Download, State::Starting,
        "#erasecomplete")
        << QStringList{erasedText, savedText} << downloaded + version << After::CheckInfo;
    row("#erasecomplete while an upload waits", Run::Upload, State::Waiting, "#erasecomplete")
        << QStringList{erasedText, uploadedText} << firmware + version << After::CheckInfo;
    row("#erasecomplete while an upload waits, its @lok behind", Run::Upload, State::BeforeItsReply,
        "#erasecomplete")
        << QStringList{erasedText, uploadedText} << firmware + version << After::CheckInfo;
    row("#erasecomplete again, Erase memory completed! open", Run::Erase, State::OwnEnding, "#erasecomplete")
        << QStringList{QString(), erasedText} << erase + version << After::CheckInfo;
    row("#erasecomplete in Stop's pause on an erase", Run::Erase, State::StopPause, "#erasecomplete")
        << QStringList{QString()} << erase << After::CheckInfo;
    row("#mem: in Stop's pause on a Check Info", Run::CheckInfo, State::StopPause, "#mem:1000KB of 4096KB")
        << none << version << After::CheckInfo;
    row("#mem: in the time-out's pause on a Check Info", Run::CheckInfo, State::TimeOutPause,
        "#mem:1000KB of 4096KB")
        << QStringList{timeOutText} << version << After::CheckInfo;
    row("@lcomplete while an erase waits", Run::Erase, State::Waiting, "@lcomplete")
        << QStringList{QString(), uploadedText, erasedText} << erase + version << After::CheckInfo;
    row("@lcomplete again, Firmware updating finished! open", Run::Upload, State::OwnEnding, "@lcomplete")
        << QStringList{uploadedText} << firmware << After::CheckInfo;
    row("@lcomplete in Stop's pause on an upload", Run::Upload, State::StopPause, "@lcomplete")
        << none << firstLines << After::CheckInfo;
    row("@lcomplete in the time-out's pause on an upload", Run::Upload, State::TimeOutPause, "@lcomplete")
        << QStringList{timeOutText} << firstLines << After::CheckInfo;

    // Stray replies, and Stop.
    row("@LReady when idle, then the link fails", Run::None, State::Idle, "@LReady")
        << none << none << After::LinkFails;
    row("@lok in Stop's pause on an upload", Run::Upload, State::StopPause, "@lok")
        << none << firstLines << After::CheckInfo;
    row("#StartErase in place of #Ver:, then a Check Info", Run::CheckInfo, State::Waiting, "#StartErase")
        << none << version << After::NextTimesOut;
    row("Stop in the time-out's pause", Run::CheckInfo, State::TimeOutPause, stopClick)
        << none << version << After::CheckInfo;
}

// Each reply is taken up only where its gate lets it through: an ending
// reply ends only the exchange that waits for it, a stray one tells what
// the logger said and leaves the running exchange as it was, and none
// begins a second ending, sends or files anything more.
void TestGates::repliesAtTheGates()
{
    QFETCH(Run, run);
    QFETCH(State, state);
    QFETCH(QString, arrival);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, commands);
    QFETCH(After, after);
    const bool waits = state == State::Waiting || state == State::BeforeItsReply || state == State::StopPause
                       || state == State::TimeOutPause;

    Bench b([&](SimLogger::Config &c) {
        Withheld w;
        if (waits && run == Run::CheckInfo)
            w.versions << 2;
        if (after == After::NextTimesOut)
            w.versions << 3;
        if (waits && run == Run::Upload)
            w.firmwareLines << 3 << (state == State::BeforeItsReply ? 6 : 0);
        w.eraseUnended = waits && run == Run::Erase;
        withhold(c, w);
        if (waits && run == Run::Download)
            c.holdAfterDataLines = 10;
    });
    QVERIFY2(b.start(), "the start-up Check Info got no answer");
    MainWindowProbe &p = *b.p;
    auto queue = [&] {
        if (!b.queue(arrival))
            qFatal("the reply was not raised");
    };

    std::unique_ptr<WhenThen> comes, release;
    switch (state) {
    case State::Idle:
        queue();
        break;
    case State::Starting:
        if (run == Run::Upload) {
            queue(); // its first pause takes it
        } else {
            comes = std::make_unique<WhenThen>([&] { return b.downloadAsked; }, queue);
        }
        b.press(run);
        break;
    case State::Waiting:
    case State::BeforeItsReply:
        b.press(run);
        QVERIFY(b.waiting(run));
        p.setCounter(Exchange::TimeOutTicks - 10);
        queue();
        if (state == State::BeforeItsReply) {
            // Taken up inside whatever the arrival opens; the upload then
            // stops at its sixth line.
            const int raised = b.lines->raised();
            b.resume(run);
            QVERIFY(b.lines->waitUntilRaised(raised + 1));
        }
        QVERIFY(waitFor([&] {
            return b.allHandled() && (state == State::Waiting || b.sim->received().size() >= b.from + 6);
        }));
        // The exchange goes on, its dialog up.
        QVERIFY(p.exchange().running());
        QCOMPARE(p.exchange().kind(), Bench::run2kind(run));
        QCOMPARE(bool(p.pd()), run != Run::CheckInfo);
        if (after != After::NextTimesOut) // which stands in place of its answer
            b.resume(run);
        break;
    case State::OwnEnding: {
        b.watcher.holdNextBox(endingBoxOf(run));
        int handledBefore = 0;
        comes = std::make_unique<WhenThen>([&] { return b.watcher.holding(); },
                                           [&] {
                                               handledBefore = b.handled;
                                               queue();
                                           });
        release = std::make_unique<WhenThen>([&] { return comes->done && b.handled > handledBefore; },
                                             [&] { b.watcher.releaseHeld(); });
        b.press(run);
        QVERIFY(waitFor([&] { return release->done; }));
        break;
    }
    case State::StopPause:
        b.press(run);
        QVERIFY(b.waiting(run));
        queue();
        p.ui()->stop_Button->click();
        QVERIFY(!p.serial().isOpen());
        b.sim->sendQueuedNow(); // lost to the closed port
        break;
    case State::TimeOutPause:
        b.press(run);
        QVERIFY(b.waiting(run));
        if (arrival == stopClick)
            comes = std::make_unique<WhenThen>([&] { return p.exchange().phase() == Exchange::Phase::Ending; },
                                               [&] { p.ui()->stop_Button->click(); });
        else
            queue();
        p.setCounter(Exchange::TimeOutTicks - 1);
        p.tick();
        QVERIFY(!comes || comes->done);
        QVERIFY(!p.serial().isOpen());
        break;
    }
    QVERIFY(waitFor([&] { return b.watcher.boxes().size() >= boxes.size(); }));
    QVERIFY(b.settled(after != After::NextTimesOut));
    QVERIFY(TickCounter(b.w.get()).waitForTicks(1)); // nothing further comes
    b.ticks(2 * Exchange::TimeOutTicks);
    QCOMPARE(b.watcher.boxTexts(), boxes);
    QCOMPARE(b.commands(), b.expand(commands));
    if (run == Run::Download)
        QCOMPARE(b.m.missingDayFile(), QString());
    else
        QVERIFY(b.m.dayFiles().isEmpty());
    QVERIFY(!p.pd());

    switch (after) {
    case After::CheckInfo:
        QVERIFY(b.checkInfoWorks());
        break;
    case After::LinkFails:
        b.sim->unplug();
        QVERIFY(waitUntil([&] { return p.serial().hasError(); }, std::chrono::milliseconds(hangMs)));
        b.ticks(4 * Exchange::LostLinkTicks);
        QVERIFY(TickCounter(b.w.get()).waitForTicks(3));
        QCOMPARE(b.watcher.boxTexts(), boxes);
        QVERIFY(!p.exchange().running());
        break;
    case After::NextTimesOut:
        if (!p.serial().isOpen())
            p.ui()->open_Button->click();
        p.ui()->checkinfo_pushButton_->click(); // returns with "#ver" out
        QCOMPARE(b.ticksToTimeOut(), Exchange::TimeOutTicks);
        break;
    }
}

void TestGates::dialogGoesFirst_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<Ending>("ending");
    const struct
    {
        Run run;
        const char *name;
    } runs[] = {{Run::Download, "download"}, {Run::Upload, "upload"}, {Run::Erase, "erase"}};
    for (const auto &r : runs) {
        QTest::addRow("Stop on the %s", r.name) << r.run << Ending::Stop;
        if (r.run != Run::Erase) // which has no time-out
            QTest::addRow("time-out of the %s", r.name) << r.run << Ending::TimeOut;
        QTest::addRow("logger lost in the %s", r.name) << r.run << Ending::LostLogger;
    }
}

// The ending of a cut-off exchange closes its dialog before its first
// pause: nothing runs under a dialog that no longer stands for anything.
void TestGates::dialogGoesFirst()
{
    QFETCH(Run, run);
    QFETCH(Ending, ending);

    Bench b([&](SimLogger::Config &c) {
        withhold(c, {{}, {3}, {}, true});
        c.holdAfterDataLines = 10;
    });
    QVERIFY2(b.start(), "the start-up Check Info got no answer");
    MainWindowProbe &p = *b.p;
    b.press(run);
    QVERIFY(b.waiting(run));
    QVERIFY(dialogShown() || run == Run::Erase); // the erase's hides itself as it fills

    bool dialogAtTheFirstPause = true;
    WhenThen firstPause([&] { return p.exchange().phase() == Exchange::Phase::Ending; },
                        [&] { dialogAtTheFirstPause = p.pd() || dialogShown(); });
    switch (ending) {
    case Ending::Stop:
        p.ui()->stop_Button->click();
        break;
    case Ending::TimeOut:
        p.setCounter(Exchange::TimeOutTicks - 1);
        p.tick();
        break;
    case Ending::LostLogger:
        b.sim->unplug();
        QVERIFY(waitUntil([&] { return p.serial().hasError(); }, std::chrono::milliseconds(hangMs)));
        b.ticks(Exchange::LostLinkTicks - 1);
        QVERIFY(p.exchange().awaits(Bench::run2kind(run)));
        p.tick();
        break;
    }
    QVERIFY(firstPause.done);
    QVERIFY(!dialogAtTheFirstPause);
    QVERIFY(waitFor([&] { return !p.exchange().running() && !boxShown(); }));
    QStringList boxes = run == Run::Erase ? QStringList{QString()} : QStringList();
    if (ending == Ending::TimeOut)
        boxes << timeOutText;
    else if (ending == Ending::LostLogger)
        boxes << cableText;
    QCOMPARE(b.watcher.boxTexts(), boxes);
    QVERIFY(!p.pd());
    QVERIFY(!dialogShown());
    QVERIFY(!p.serial().isOpen());
}

void TestGates::downloadEndedInsideAFailureBox_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("Stop") << Ending::Stop;
    QTest::newRow("time-out") << Ending::TimeOut;
}

// One data line holds two day changes, and neither day can be saved. The
// download ends inside the first failure box: the second is not shown,
// nothing is filed, and the download's end is its last word.
void TestGates::downloadEndedInsideAFailureBox()
{
    QFETCH(Ending, ending);

    nmeagen::Options o;
    o.seed = 9;
    o.days = 3;
    o.fixesPerDay = 4;
    o.prefixPercent = 0;    // so the lines joined read as their sentences
    o.emptyLinePercent = 0; // one after the other
    const nmeagen::Log log = nmeagen::generate(o);
    QCOMPARE(int(log.files.size()), 3);
    std::string line;
    for (const std::string &l : log.lines)
        line += l;

    Bench b([&](SimLogger::Config &c) {
        c.dataLines = {line, std::string()};
        c.holdAfterDataLines = 1; // and no "#downcomplete"
    });
    // The data folder names a regular file: nothing can be created below it.
    const QString notAFolder = b.m.files.filePath("not-a-folder");
    {
        QFile f(notAFolder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY2(b.start(), "the start-up Check Info got no answer");
    MainWindowProbe &p = *b.p;
    p.ui()->lineEdit_Gps_Data_path->setEditText(notAFolder);

    b.watcher.holdNextBox(saveFailedText);
    WhenThen endInside([&] { return b.watcher.holding(); },
                       [&] {
                           if (ending == Ending::Stop) {
                               p.ui()->stop_Button->click();
                           } else {
                               p.setCounter(Exchange::TimeOutTicks - 1);
                               p.tick();
                           }
                           b.watcher.releaseHeld();
                       });
    b.press(Run::Download);
    QVERIFY(waitFor([&] { return endInside.done && !p.exchange().running() && !boxShown(); }));
    QVERIFY(TickCounter(b.w.get()).waitForTicks(3));
    b.ticks(2 * Exchange::TimeOutTicks);
    QCOMPARE(b.watcher.boxTexts(),
             ending == Ending::Stop ? QStringList{saveFailedText} : QStringList({saveFailedText, timeOutText}));
    QCOMPARE(QFileInfo(notAFolder).size(), qint64(0));
    QVERIFY(b.m.dayFiles().isEmpty());
    QCOMPARE(b.commands(), downloaded);
    QVERIFY(b.checkInfoWorks());
}

int main(int argc, char **argv)
{
    // A hang fails the test function instead of stalling the run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "200000");
    QApplication app(argc, argv);
    TestGates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gates.moc"
