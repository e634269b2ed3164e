// Open's and Stop's own steps, a dialog the user opens in an exchange's
// pause, and the window closed in one, through the real window, serial
// link and pseudo-terminal against the simulated logger. Each of these
// runs pauses whose event loops take clicks, port changes and ticks: what
// the test does comes at the first pass of such a loop (WhenThen), so no
// timing decides where it lands.
#include "aboutdlg.h"
#include "exchangetest.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "simlogger.h"
#include "windowwaits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace exchangetest;
using namespace windowwaits;

namespace {

const QString checkButton = QStringLiteral("checkinfo_pushButton_");
const QString downloadButton = QStringLiteral("download_pushButton");
const QString eraseButton = QStringLiteral("erase_memory_pushButton");
const QString uploadButton = QStringLiteral("firmware_upgrade_pushButton");


// The steps an exchange button is clicked in.
enum class Steps {
    Open,              // Open, on a window that Stop has left closed
    Stop,              // Stop, on an idle window
    StopAfterDownload, // Stop, once a download has run to its end
};

const struct
{
    const char *button;
    const char *name;
} exchangeButtons[] = {{"checkinfo_pushButton_", "Check Info"},
                       {"download_pushButton", "Data Download"},
                       {"erase_memory_pushButton", "Erase Memory"},
                       {"firmware_upgrade_pushButton", "Download Update"}};

// What the logger gets from an exchange that runs as usual, as commandsOf()
// lists it: the upload's firmware lines, each once, in order, at 115200.
QStringList usualCommands(const QString &button, const Material &m)
{
    if (button == checkButton)
        return {"#ver@4800"};
    if (button == downloadButton)
        return {"#ver@4800", "#down@4800", "#down@115200"};
    if (button == eraseButton)
        return {"#erase@4800", "#ver@4800"}; // its own Check Info after the box
    QStringList lines;
    for (const QByteArray &line : m.firmware)
        lines << QString::fromLatin1(line).trimmed() + "@115200";
    return lines;
}

QStringList usualBoxes(const QString &button)
{
    if (button == downloadButton)
        return {savedText};
    if (button == eraseButton)
        return {QString(), erasedText}; // the confirmation first
    if (button == uploadButton)
        return {uploadedText};
    return {};
}

bool progressShown(const QWidget &window)
{
    for (const QProgressDialog *d : window.findChildren<QProgressDialog *>())
        if (d->isVisible())
            return true;
    return false;
}

// Waits for the exchange of `button`, begun when the logger had `before`
// commands, to end, and checks that it ran as usual: each command once,
// its boxes in order, every day file of a download whole.
void checkRanAsUsual(const StartedOnLogger &s, const Material &m, const QString &button, size_t before)
{
    const MainWindowProbe &p = *s.probe;
    const SimLogger &logger = s.logger;
    const ModalWatcher &watcher = s.watcher;
    const QStringList commands = usualCommands(button, m);
    const QStringList boxes = usualBoxes(button);
    QVERIFY(waitFor([&] {
        const bool ended = logger.received().size() >= before + size_t(commands.size()) && !p.exchange().running()
                           && !p.pd() && p.status() == "complete"
                           && (boxes.isEmpty() || watcher.boxTexts().contains(boxes.last()))
                           && logger.waitUntilIdle(std::chrono::milliseconds(0));
        return ended || watcher.boxTexts().contains(timeOutText);
    }));
    QVERIFY(TickCounter(&p.w).waitForTicks(3)); // nothing further comes
    QCOMPARE(watcher.boxTexts(), boxes);
    QCOMPARE(commandsOf(logger.received(), before), commands);
    QVERIFY(logger.received().back().answered);
    if (button == downloadButton)
        QCOMPARE(m.missingDayFile(), QString());
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestPortSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickInPortSteps_data();
    void clickInPortSteps();
    void refillInOpensPause_data();
    void refillInOpensPause();
    void dialogHeldInAPause_data();
    void dialogHeldInAPause();
    void windowClosedInFirstPause_data();
    void windowClosedInFirstPause();

private:
    QTemporaryDir settingsDir;
    QList<QextPortInfo> ports;
};

void TestPortSteps::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QextSerialEnumerator::setPortSource([this] { return ports; });
}

void TestPortSteps::clickInPortSteps_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Steps>("steps");

    const struct
    {
        Steps steps;
        const char *name;
    } stepsList[] = {{Steps::Open, "Open"}, {Steps::Stop, "Stop"}, {Steps::StopAfterDownload, "Stop after a download"}};
    for (const auto &e : exchangeButtons)
        for (const auto &s : stepsList)
            QTest::addRow("%s in %s", e.name, s.name) << QString::fromLatin1(e.button) << s.steps;
}

// An exchange begun in Open's or Stop's pause would have its port reopened
// or closed under it: the click is refused, nothing of it reaches the
// logger, and Open or Stop leaves the port as it always does. Once they are
// done the same button works as usual.
void TestPortSteps::clickInPortSteps()
{
    QFETCH(QString, button);
    QFETCH(Steps, steps);

    const Material m(17, 5);
    QVERIFY(m.valid());
    StartedOnLogger s(m, ports);
    QVERIFY2(s.window, "the start-up Check Info got no answer");
    const MainWindowProbe &p = *s.probe;

    if (steps == Steps::StopAfterDownload) {
        click(p.ui()->download_pushButton);
        QVERIFY(waitFor([&] { return s.watcher.boxTexts().contains(savedText) && !p.exchange().running() && !p.pd(); }));
        QCOMPARE(m.missingDayFile(), QString());
        for (const QString &f : m.dayFiles())
            QVERIFY(QFile::remove(QDir(m.dataFolder).filePath(f)));
    }
    if (steps == Steps::Open) {
        click(p.ui()->stop_Button);
        QVERIFY(!p.serial().isOpen());
        QVERIFY(p.ui()->open_Button->isEnabled());
    }
    s.watcher.clear();
    const size_t before = s.logger.received().size();

    QPushButton *exchangeButton = s.window->findChild<QPushButton *>(button);
    QVERIFY(exchangeButton && exchangeButton->isEnabled());
    QPushButton *portButton = steps == Steps::Open ? p.ui()->open_Button : p.ui()->stop_Button;
    // Connected after the window's own slot: runs once Open or Stop has returned.
    bool returned = false, clickedInSteps = false;
    const QMetaObject::Connection afterSteps = connect(portButton, &QPushButton::clicked, this, [&] { returned = true; });
    WhenThen inPause([] { return true; }, [&] {
        clickedInSteps = !returned;
        click(exchangeButton);
    });
    click(portButton);
    disconnect(afterSteps);
    QVERIFY(inPause.done);
    QVERIFY(clickedInSteps);

    QVERIFY(TickCounter(s.window.get()).waitForTicks(3)); // whatever the click began has had its turn
    QCOMPARE(commandsOf(s.logger.received(), before), QStringList());
    QCOMPARE(s.watcher.boxTexts(), QStringList()); // the erase asks nothing either
    QVERIFY(!p.pd());
    QVERIFY(!progressShown(*s.window));
    QVERIFY(!p.exchange().running());
    if (steps == Steps::Open) {
        QVERIFY(p.serial().isOpen());
        QCOMPARE(p.baud(), 4800);
        QCOMPARE(s.logger.pty().speed(), 4800u);
    } else {
        QVERIFY(!p.serial().isOpen());
    }

    if (button == eraseButton)
        s.watcher.answerNextBox(QMessageBox::Yes);
    click(exchangeButton);
    checkRanAsUsual(s, m, button, before);
    if (QTest::currentTestFailed())
        return;
    if (button != downloadButton)
        QVERIFY(m.dayFiles().isEmpty());
}

void TestPortSteps::refillInOpensPause_data()
{
    QTest::addColumn<bool>("another"); // else the logger's own port leaves and comes back
    QTest::newRow("another logger's port arrives, listed first") << true;
    QTest::newRow("the logger's port leaves and comes back") << false;
}

// A refill's Check Info that comes in Open's pause waits for Open to end,
// then runs once on the current entry. Run inside the pause, its "#ver"
// would go out before Open closes the port, and the slow answer would come
// while the port is closed and be lost.
void TestPortSteps::refillInOpensPause()
{
    QFETCH(bool, another);

    SimLogger::Config c;
    c.replyDelay = std::chrono::milliseconds(100);
    SimLogger logger(c);
    SimLogger other(c);
    ports = {portOf(logger)};
    ModalWatcher watcher;
    auto w = startedWindow();
    QVERIFY2(w, "the start-up Check Info got no answer");
    MainWindowProbe p(*w);
    click(p.ui()->stop_Button);
    QVERIFY(!p.serial().isOpen());
    watcher.clear();
    SimLogger &current = another ? other : logger;
    const size_t before = logger.received().size();
    const size_t versions = current.received("#ver\n").size();

    WhenThen refill([] { return true; }, [&] {
        if (another) {
            ports.prepend(portOf(other));
        } else {
            ports.clear();
            p.enumerator()->rescan();
            ports = {portOf(logger)};
        }
        p.enumerator()->rescan();
    });
    // Connected after the window's own slot: runs once Open has returned.
    bool beganInOpen = true;
    const QMetaObject::Connection afterOpen = connect(p.ui()->open_Button, &QPushButton::clicked, this,
                                                      [&] { beganInOpen = p.exchange().running(); });
    click(p.ui()->open_Button);
    disconnect(afterOpen);
    QVERIFY(refill.done);
    QVERIFY(!beganInOpen);

    QVERIFY(waitFor([&] {
        const bool answered = current.received("#ver\n").size() > versions && !p.exchange().running()
                              && current.waitUntilIdle(std::chrono::milliseconds(0));
        return answered || !watcher.boxes().isEmpty();
    }));
    QCOMPARE(p.status(), QStringLiteral("complete"));
    for (int i = 0; i < 2 * Exchange::TimeOutTicks; ++i)
        p.tick();
    QCOMPARE(watcher.boxTexts(), QStringList());
    QVERIFY(TickCounter(w.get()).waitForTicks(3));
    QCOMPARE(commandsOf(logger.received(), before), another ? QStringList() : QStringList{"#ver@4800"});
    QCOMPARE(commandsOf(other.received()), another ? QStringList{"#ver@4800"} : QStringList());
    QVERIFY(current.received().back().answered);
    QCOMPARE(p.ui()->portName_comboBox->currentText(), "    " + portOf(current).portName);
    QVERIFY(p.serial().isOpen());
    QCOMPARE(current.pty().speed(), 4800u);
    w.reset();
}

void TestPortSteps::dialogHeldInAPause_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("portClosed"); // the download's: in its second pause
    QTest::newRow("Data Download, reopening at 115200, port open") << downloadButton << false;
    QTest::newRow("Data Download, reopening at 115200, port closed") << downloadButton << true;
    QTest::newRow("Download Update, first pause") << uploadButton << false;
}

// The About dialog, opened in one of the exchange's own pauses and held
// open well past the time-out's count: no count runs there, and once the
// dialog closes the exchange goes on and ends as usual.
void TestPortSteps::dialogHeldInAPause()
{
    QFETCH(QString, button);
    QFETCH(bool, portClosed);
    const bool download = button == downloadButton;

    const Material m(7, 6);
    QVERIFY(m.valid());
    StartedOnLogger s(m, ports);
    QVERIFY2(s.window, "the start-up Check Info got no answer");
    const MainWindowProbe &p = *s.probe;
    const size_t before = s.logger.received().size();

    // The download's, once "#connect" has come: its first pause at 4800,
    // or its second, the port closed between the speeds.
    std::function<bool()> moment = [] { return true; };
    if (download)
        moment = [&] {
            return s.logger.received("#down\n").size() == 1 && p.exchange().phase() == Exchange::Phase::Starting
                   && p.serial().isOpen() != portClosed;
        };
    auto about = [&] {
        auto dialog = s.window->findChild<AboutDlg *>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    };
    Exchange::Phase phase = Exchange::Phase::Idle;
    bool held = false, runningWhileHeld = false;
    QStringList boxesWhileHeld;
    WhenThen openAbout(moment, [&] {
        phase = p.exchange().phase();
        WhenThen hold([&] { return about() != nullptr; }, [&] {
            for (int i = 0; i < 2 * Exchange::TimeOutTicks; ++i)
                p.tick();
            boxesWhileHeld = s.watcher.boxTexts();
            runningWhileHeld = p.exchange().running();
            about()->close();
        });
        p.ui()->action_Korvaen->trigger(); // returns once `hold` has closed it
        held = hold.done;
    });
    click(s.window->findChild<QPushButton *>(button));
    QVERIFY(waitFor([&] { return openAbout.done; }));
    QVERIFY(held);
    QCOMPARE(phase, Exchange::Phase::Starting);
    QCOMPARE(boxesWhileHeld, QStringList());
    QVERIFY(runningWhileHeld);

    checkRanAsUsual(s, m, button, before);
}

void TestPortSteps::windowClosedInFirstPause_data()
{
    QTest::addColumn<QString>("button");
    for (const auto &e : exchangeButtons)
        QTest::newRow(e.name) << QString::fromLatin1(e.button);
}

// The window closed in the exchange's first pause (the erase's after its
// confirmation): nothing of the exchange goes out after that, no box and
// no dialog shows. As in the program, the close of the last window quits
// the application's loop, which ends every nested loop and keeps new ones
// from running; so the exchange runs inside that loop here too.
void TestPortSteps::windowClosedInFirstPause()
{
    QFETCH(QString, button);
    const bool erase = button == eraseButton;

    const Material m(13, 4);
    QVERIFY(m.valid());
    StartedOnLogger s(m, ports);
    QVERIFY2(s.window, "the start-up Check Info got no answer");
    const MainWindowProbe &p = *s.probe;
    const size_t before = s.logger.received().size();
    if (erase)
        s.watcher.answerNextBox(QMessageBox::Yes);

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    std::unique_ptr<WhenThen> close;
    QTimer::singleShot(0, s.window.get(), [&] {
        // The confirmation's own loop runs one level deeper than the pause.
        const int pauseLevel = QThread::currentThread()->loopLevel();
        close = std::make_unique<WhenThen>(
            [&, pauseLevel] {
                return !erase
                       || (!s.watcher.boxes().isEmpty() && !boxShown()
                           && QThread::currentThread()->loopLevel() == pauseLevel);
            },
            [&] { s.window->windowHandle()->close(); });
        click(s.window->findChild<QPushButton *>(button));
    });
    QTimer hang; // only stops a close that quits nothing
    hang.setSingleShot(true);
    connect(&hang, &QTimer::timeout, qApp, &QCoreApplication::quit);
    hang.start(hangMs);
    QApplication::exec();
    QVERIFY(hang.isActive());
    QVERIFY(close && close->done);
    QCOMPARE(lastClosed.count(), 1);
    QVERIFY(!s.window->isVisible());

    QVERIFY(TickCounter(s.window.get()).waitForTicks(3));
    QCOMPARE(commandsOf(s.logger.received(), before), QStringList());
    QCOMPARE(s.watcher.boxTexts(), erase ? QStringList{QString()} : QStringList());
    QVERIFY(!p.pd());
    QVERIFY(!progressShown(*s.window));
    QVERIFY(!p.exchange().running());
    QVERIFY(m.dayFiles().isEmpty());
}

int main(int argc, char **argv)
{
    // A hang fails the test function instead of stalling the run.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "200000");
    QApplication app(argc, argv);
    TestPortSteps test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portsteps.moc"
