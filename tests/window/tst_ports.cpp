// The main window's construction and destruction, its port list, Open,
// Stop and Check Info against real pseudo-terminals, the version and
// memory display and the shared pause and progress dialog.
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "pty.h"
#include "windowwaits.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <poll.h>

using namespace std::chrono_literals;

namespace {

const QString usbBoxText = QStringLiteral("Please check the usb cable.");

QextPortInfo port(const QString &name, int vendor, int product)
{
    QextPortInfo info;
    info.portName = name;
    info.friendName = name + QStringLiteral(" friend");
    info.physName = name;
    info.enumName = QStringLiteral("test");
    info.vendorID = vendor;
    info.productID = product;
    return info;
}

QString entry(const PtyPair &pty)
{
    return QStringLiteral("    ") + QString::fromStdString(pty.slavePath());
}

// True while someone holds the slave side open: a pty master reports a
// hang-up whenever no slave is open.
bool slaveOpen(const PtyPair &pty)
{
    pollfd p{pty.masterFd(), POLLIN, 0};
    ::poll(&p, 1, 0);
    return !(p.revents & POLLHUP);
}

QImage statusImage(const QString &path)
{
    return QIcon(path).pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage();
}

QStringList entries(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Records whether the port is open at every pass of the event loop while a
// call runs (a zero timer), keeping only the changes ("101": open, closed,
// open again). Every pause handles events, so no state goes unseen, however
// slow the machine.
class OpenSampler
{
public:
    explicit OpenSampler(QAsyncSerial &serial)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, &serial] {
            const QChar now = serial.isOpen() ? QLatin1Char('1') : QLatin1Char('0');
            if (trace.isEmpty() || trace.back() != now)
                trace += now;
        });
        timer.start(0);
    }
    QString trace;

private:
    QTimer timer;
};

} // namespace

class TestPorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void constructionWithoutBridgeShowsBox();
    void portPluggedInWhileTheStartUpBoxIsOpenArrives();
    void constructionState();
    void onlyBridgePortsListed();
    void checkInfoReopensAt4800();
    void openOnOpenPortClosesAndReopens();
    void stopReopensThenCloses();
    void removalRefillsAndChecksInfo();
    void arrivalRefillsAndChecksInfo();
    void noBridgeLeftShowsBoxAtEveryRefill();
    void waitWithEventsLastsAndDispatches();
    void progressDialog();
    void secondCloseProgressOnlyTraces();
    void closeProgressInsideSetValue();
    void foundVer_data();
    void foundVer();
    void foundMem_data();
    void foundMem();
    void shortNamesOpenTheirDevices();
    void destructionClosesPort();

private:
    void setPorts(const QList<QextPortInfo> &ports, bool rescan = true);
    // Keeps the time-out machine out of these tests: nobody answers.
    void quietTimeOut();
    std::string drain(PtyPair &pty) { return pty.read(50ms); }

    QTemporaryDir settingsDir;
    std::unique_ptr<ModalWatcher> watcher;
    PtyPair ptyA, ptyB;
    QList<QextPortInfo> ports;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

void TestPorts::setPorts(const QList<QextPortInfo> &list, bool rescan)
{
    ports = list;
    QextSerialEnumerator::setPortSource([this] { return ports; });
    // Report the change at once; the enumerator's own poll would find it
    // at some unknown moment otherwise.
    if (rescan && probe && probe->enumerator())
        probe->enumerator()->rescan();
}

void TestPorts::quietTimeOut()
{
    probe->status() = QStringLiteral("complete");
    probe->setCounter(-1);
}

void TestPorts::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    watcher.reset(new ModalWatcher);
}

void TestPorts::cleanupTestCase()
{
    probe.reset();
    window.reset();
    QextSerialEnumerator::setPortSource({});
}

void TestPorts::init()
{
    watcher->clear();
}

void TestPorts::constructionWithoutBridgeShowsBox()
{
    // Ports of other vendors only: nothing to open.
    setPorts({port(QStringLiteral("/dev/ttyS0"), 0, 0),
              port(QStringLiteral("/dev/ttyACM7"), 0x0403, 0x6001)});
    MainWindow w;
    MainWindowProbe p(w);

    const auto boxes = watcher->boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral(" "));
    QCOMPARE(boxes[0].text, usbBoxText);
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
    QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));
    QVERIFY(boxes[0].hasParent);

    QCOMPARE(p.ui()->portName_comboBox->count(), 0);
    QVERIFY(!p.serial().isOpen());
    QVERIFY(p.ui()->open_Button->isEnabled());
    QVERIFY(p.ui()->stop_Button->isEnabled());
    QCOMPARE(p.ui()->label_connection_state->pixmap(Qt::ReturnByValue).toImage(),
             statusImage(QStringLiteral(":/image/disconnction.ICO")));
    QVERIFY(!w.isVisible());
}

void TestPorts::portPluggedInWhileTheStartUpBoxIsOpenArrives()
{
    const QextPortInfo other = port(QStringLiteral("/dev/ttyS0"), 0, 0);
    setPorts({other});
    PtyPair logger;
    // The box that asks for the cable stays open until the logger is in.
    watcher->holdNextBox(usbBoxText);
    windowwaits::WhenThen plugIn([&] { return watcher->holding(); }, [&] {
        setPorts({other, port(QString::fromStdString(logger.slavePath()), 0x10c4, 0xea60)});
        watcher->releaseHeld();
    });
    MainWindow w;
    MainWindowProbe p(w);
    QVERIFY(plugIn.done);
    QCOMPARE(watcher->boxTexts(), QStringList{usbBoxText});
    QCOMPARE(p.ui()->portName_comboBox->count(), 0);

    QSignalSpy discovered(p.enumerator(), &QextSerialEnumerator::deviceDiscovered);
    QVERIFY(windowwaits::waitFor([&] { return p.ui()->portName_comboBox->count() > 0; }));
    QCOMPARE(entries(p.ui()->portName_comboBox), QStringList{entry(logger)});
    QCOMPARE(logger.readExactly(5, 10s), std::string("#ver\n"));
    QCOMPARE(logger.speed(), 4800u);
    // Reported once: a later look finds nothing new, and nothing more went out.
    p.enumerator()->rescan();
    QCOMPARE(discovered.size(), 1);
    p.waitWithEvents();
    QCOMPARE(drain(logger), std::string());
    QCOMPARE(watcher->boxTexts(), QStringList{usbBoxText});
}

void TestPorts::constructionState()
{
    // Non-bridge ports around and between the two bridge ports.
    setPorts({port(QStringLiteral("/dev/ttyUSB9"), 0x0403, 0x6001),
              port(QString::fromStdString(ptyA.slavePath()), 0x10c4, 0xea60),
              port(QStringLiteral("/dev/ttyS0"), 0, 0),
              port(QString::fromStdString(ptyB.slavePath()), 0x10c4, 0x1234),
              port(QStringLiteral("/dev/ttyUSB8"), 0x10c5, 0xea60)});
    window.reset(new MainWindow);
    probe.reset(new MainWindowProbe(*window));

    QVERIFY(watcher->boxes().isEmpty());
    QCOMPARE(window->size(), QSize(713, 400));
    QCOMPARE(window->geometry(), QRect(100, 100, 713, 400));
    QVERIFY(probe->ui()->progressBar_MaxTimeOut->isHidden());
    QCOMPARE(probe->ui()->groupBox_5->geometry(), QRect(10, 300, 691, 30));
    QVERIFY(!probe->pd());
    QVERIFY(window->findChildren<QProgressDialog *>().isEmpty());
    QVERIFY(!probe->downloading());
    QCOMPARE(probe->baud(), 4800);
    QCOMPARE(probe->freeKB(), 0);
    QCOMPARE(probe->totalKB(), 0);
    QCOMPARE(probe->savedIndex(), 0);
    QVERIFY(probe->clock().isValid());
    QVERIFY(probe->enumerator());

    // The start-up Check Info wrote to the first bridge port at 4800, but
    // its "working" event came before the window's signals were wired.
    QVERIFY(probe->status().isEmpty());
    QVERIFY(probe->serial().isOpen());
    QVERIFY(slaveOpen(ptyA));
    QCOMPARE(ptyA.speed(), 4800u);
    QCOMPARE(ptyA.readExactly(5, 10s), std::string("#ver\n"));
    QCOMPARE(drain(ptyA), std::string());
    QVERIFY(!probe->ui()->open_Button->isEnabled());
    QVERIFY(probe->ui()->stop_Button->isEnabled());
    const QImage shown = probe->ui()->label_connection_state->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(32, 32)); // the ICO reader is there
    QCOMPARE(shown, statusImage(QStringLiteral(":/image/connction.ICO")));
    QVERIFY(shown != statusImage(QStringLiteral(":/image/disconnction.ICO")));
}

void TestPorts::onlyBridgePortsListed()
{
    QVERIFY(window);
    QCOMPARE(entries(probe->ui()->portName_comboBox), QStringList({entry(ptyA), entry(ptyB)}));
    QCOMPARE(probe->ui()->portName_comboBox->currentIndex(), 0);
}

void TestPorts::checkInfoReopensAt4800()
{
    QVERIFY(window);
    QVERIFY(probe->openPort(entry(ptyA), 115200));
    QCOMPARE(probe->baud(), 115200);
    QCOMPARE(ptyA.speed(), 115200u);
    drain(ptyA);

    QSignalSpy waiting(window.get(), &MainWindow::do_waitting);
    QVERIFY(probe->checkInfo());
    quietTimeOut();
    QCOMPARE(ptyA.speed(), 4800u);
    QCOMPARE(probe->baud(), 4800);
    QCOMPARE(ptyA.readExactly(5, 10s), std::string("#ver\n"));
    QCOMPARE(drain(ptyA), std::string());
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(waiting[0], QVariantList({QStringLiteral("working"), QStringLiteral("#ver")}));

    // The button reaches the same slot by name.
    probe->ui()->checkinfo_pushButton_->click();
    quietTimeOut();
    QCOMPARE(ptyA.readExactly(5, 10s), std::string("#ver\n"));
    QCOMPARE(waiting.size(), 2);
}

void TestPorts::openOnOpenPortClosesAndReopens()
{
    QVERIFY(window);
    QVERIFY(probe->openPort(entry(ptyA), 115200));
    drain(ptyA);
    QVERIFY(!probe->ui()->open_Button->isEnabled());

    OpenSampler sampler(probe->serial());
    QElapsedTimer t;
    t.start();
    // The button is disabled while the port is open; call its slot as the
    // window's by-name join would.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "on_open_Button_clicked", Qt::DirectConnection));
    QVERIFY(t.elapsed() >= 500); // two pauses when the port was open
    QCOMPARE(sampler.trace, QStringLiteral("10"));
    QVERIFY(probe->serial().isOpen());
    QVERIFY(slaveOpen(ptyA));
    QCOMPARE(ptyA.speed(), 4800u);
    QCOMPARE(drain(ptyA), std::string()); // Open sends nothing
    QVERIFY(!probe->ui()->open_Button->isEnabled());
    QCOMPARE(probe->ui()->label_connection_state->pixmap(Qt::ReturnByValue).toImage(),
             statusImage(QStringLiteral(":/image/connction.ICO")));
    QVERIFY(watcher->boxes().isEmpty());
}

void TestPorts::stopReopensThenCloses()
{
    QVERIFY(window);
    QVERIFY(probe->openPort(entry(ptyA), 115200));
    QCOMPARE(ptyA.speed(), 115200u);
    drain(ptyA);

    OpenSampler sampler(probe->serial());
    probe->ui()->stop_Button->click();
    QCOMPARE(sampler.trace, QStringLiteral("10"));
    QVERIFY(!probe->serial().isOpen());
    QVERIFY(!slaveOpen(ptyA));
    QCOMPARE(ptyA.speed(), 4800u); // it was opened again at 4800 before closing
    QCOMPARE(drain(ptyA), std::string());
    QVERIFY(probe->ui()->open_Button->isEnabled());
    QVERIFY(probe->ui()->stop_Button->isEnabled());
    QCOMPARE(probe->ui()->label_connection_state->pixmap(Qt::ReturnByValue).toImage(),
             statusImage(QStringLiteral(":/image/disconnction.ICO")));
    QVERIFY(watcher->boxes().isEmpty());
}

void TestPorts::removalRefillsAndChecksInfo()
{
    QVERIFY(window);
    // The user picks the second port; the refill makes the first current.
    probe->ui()->portName_comboBox->setCurrentIndex(1);
    drain(ptyA);
    drain(ptyB);

    QSignalSpy removed(probe->enumerator(), &QextSerialEnumerator::deviceRemoved);
    QList<QextPortInfo> list = ports;
    list.removeAt(3); // ptyB's bridge goes
    setPorts(list);
    QCOMPARE(removed.size(), 1);
    quietTimeOut();

    QCOMPARE(entries(probe->ui()->portName_comboBox), QStringList({entry(ptyA)}));
    QCOMPARE(probe->ui()->portName_comboBox->currentIndex(), 0);
    QVERIFY(probe->serial().isOpen());
    QCOMPARE(ptyA.readExactly(5, 10s), std::string("#ver\n"));
    QCOMPARE(ptyA.speed(), 4800u);
    QCOMPARE(drain(ptyB), std::string());
    QVERIFY(watcher->boxes().isEmpty());
}

void TestPorts::arrivalRefillsAndChecksInfo()
{
    QVERIFY(window);
    drain(ptyA);
    QSignalSpy discovered(probe->enumerator(), &QextSerialEnumerator::deviceDiscovered);
    // ptyB comes back at the head of the enumerator's list.
    QList<QextPortInfo> list = ports;
    list.prepend(port(QString::fromStdString(ptyB.slavePath()), 0x10c4, 0x1234));
    setPorts(list);
    QCOMPARE(discovered.size(), 1);
    quietTimeOut();

    QCOMPARE(entries(probe->ui()->portName_comboBox), QStringList({entry(ptyB), entry(ptyA)}));
    QCOMPARE(probe->ui()->portName_comboBox->currentIndex(), 0);
    QCOMPARE(ptyB.readExactly(5, 10s), std::string("#ver\n"));
    QCOMPARE(ptyB.speed(), 4800u);
    QVERIFY(slaveOpen(ptyB));
    QVERIFY(!slaveOpen(ptyA)); // the previous port was closed for the reopen
    QCOMPARE(drain(ptyA), std::string());
    QVERIFY(watcher->boxes().isEmpty());
}

void TestPorts::noBridgeLeftShowsBoxAtEveryRefill()
{
    QVERIFY(window);
    QSignalSpy removed(probe->enumerator(), &QextSerialEnumerator::deviceRemoved);
    QList<QextPortInfo> list = ports;
    list.removeAt(0); // ptyB
    list.removeAt(1); // ptyA (after ptyB's removal)
    for (const QextPortInfo &p : list)
        QVERIFY(p.vendorID != 0x10c4);
    setPorts(list);
    QCOMPARE(removed.size(), 2);
    quietTimeOut();

    // Each removal refilled the list and tried Check Info on nothing.
    QCOMPARE(probe->ui()->portName_comboBox->count(), 0);
    QCOMPARE(watcher->boxTexts(), QStringList({usbBoxText, usbBoxText}));
    for (const auto &box : watcher->boxes()) {
        QCOMPARE(box.title, QStringLiteral(" "));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Abort));
    }
    QVERIFY(!probe->serial().isOpen());
    QVERIFY(!slaveOpen(ptyA));
    QVERIFY(!slaveOpen(ptyB));
    QCOMPARE(drain(ptyB), std::string());
    QCOMPARE(probe->baud(), 4800);
    QVERIFY(probe->ui()->open_Button->isEnabled());
    QCOMPARE(probe->ui()->label_connection_state->pixmap(Qt::ReturnByValue).toImage(),
             statusImage(QStringLiteral(":/image/disconnction.ICO")));

    // Check Info with nothing to open writes nothing and raises no event.
    watcher->clear();
    QSignalSpy waiting(window.get(), &MainWindow::do_waitting);
    QVERIFY(!probe->checkInfo());
    QCOMPARE(waiting.size(), 0);
    QCOMPARE(watcher->boxTexts(), QStringList({usbBoxText}));
}

void TestPorts::waitWithEventsLastsAndDispatches()
{
    QVERIFY(window);
    for (int i = 0; i < 3; ++i) {
        bool dispatched = false;
        QTimer::singleShot(0, [&dispatched] { dispatched = true; });
        QElapsedTimer t;
        t.start();
        probe->waitWithEvents();
        const qint64 took = t.elapsed();
        QVERIFY2(took >= 250, qPrintable(QString::number(took)));
        QVERIFY(dispatched);
    }
}

void TestPorts::progressDialog()
{
    QVERIFY(window);
    probe->showProgress(QStringLiteral("Downloading..."), 200);
    QPointer<QProgressDialog> first = probe->pd();
    QVERIFY(first);
    QCOMPARE(first->parentWidget(), window.get());
    QCOMPARE(first->labelText(), QStringLiteral("Downloading..."));
    QCOMPARE(first->minimum(), 0);
    QCOMPARE(first->maximum(), 200);
    QCOMPARE(first->windowTitle(), QStringLiteral("Korvane Utility"));
    QCOMPARE(first->windowModality(), Qt::WindowModal);
    QVERIFY(first->isVisible());
    QVERIFY(first->autoReset());
    QVERIFY(first->autoClose());
    QVERIFY(first->findChildren<QPushButton *>().isEmpty()); // no cancel button
    const Qt::WindowFlags removedHints = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                         | Qt::WindowContextHelpButtonHint;
    QCOMPARE(first->windowFlags(), window->windowFlags() & ~removedHints);

    // A second dialog replaces the first.
    probe->showProgress(QStringLiteral("Erasing..."), 50);
    QPointer<QProgressDialog> second = probe->pd();
    QVERIFY(second && second != first);
    QCOMPARE(second->maximum(), 50);
    QVERIFY(!first || !first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QCOMPARE(window->findChildren<QProgressDialog *>().size(), 1);

    probe->closeProgress();
    QVERIFY(!probe->pd());
    QVERIFY(!second || !second->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
}

void TestPorts::secondCloseProgressOnlyTraces()
{
    QVERIFY(window);
    probe->showProgress(QStringLiteral("x"), 10);
    QTest::ignoreMessage(QtDebugMsg, "pd set null!!");
    probe->closeProgress();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::ignoreMessage(QtDebugMsg, "pd is null!!");
    probe->closeProgress();
    QVERIFY(!probe->pd());
    QVERIFY(window->findChildren<QProgressDialog *>().isEmpty());
}

void TestPorts::closeProgressInsideSetValue()
{
    // A window-modal dialog's setValue() handles pending events and then
    // goes on with the dialog; a reply handled there may close it.
    QVERIFY(window);
    probe->showProgress(QStringLiteral("x"), 10);
    QPointer<QProgressDialog> dialog = probe->pd();
    QVERIFY(dialog && dialog->isVisible());
    // As after the dialog's minimum duration: from now on setValue()
    // handles events.
    QVERIFY(QMetaObject::invokeMethod(dialog, "forceShow", Qt::DirectConnection));
    bool closed = false;
    QMetaObject::invokeMethod(
        window.get(), [this, &closed] { probe->closeProgress(); closed = true; }, Qt::QueuedConnection);
    dialog->setValue(1);
    QVERIFY(closed);
    QVERIFY(!probe->pd());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog);
}

void TestPorts::foundVer_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "#Ver:GL-770 V2.1" << "GL-770 V2.1";
    QTest::newRow("trimmed") << "#Ver:  \tGL-770 V2.1 \r" << "GL-770 V2.1";
    QTest::newRow("white space only") << "#Ver:   \t" << "";
}

void TestPorts::foundVer()
{
    QVERIFY(window);
    QFETCH(QString, line);
    QFETCH(QString, shown);
    probe->ui()->version_label->setText(QStringLiteral("stale"));
    // Through the window's own signal, as the dispatcher raises it.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "found_ver", Q_ARG(QString, line)));
    QCOMPARE(probe->ui()->version_label->text(), shown);
}

void TestPorts::foundMem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("freeKB");
    QTest::addColumn<int>("totalKB");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("barMaximum");
    QTest::addColumn<int>("barValue");

    QTest::newRow("whole figures") << "#mem:1024KB / 4096KB" << 1024 << 4096
                                   << "Free:  1024KB    Total:  4096KB" << 4096 << 3072;
    QTest::newRow("free fraction truncated") << "#mem:1234.7KB / 4096KB" << 1234 << 4096
                                             << "Free:  1234KB    Total:  4096KB" << 4096 << 2862;
    QTest::newRow("total fraction reads 0") << "#mem:0KB / 4096.0KB" << 0 << 0
                                            << "Free:  0KB    Total:  4096.0KB" << 0 << 0;
    // A bar of range 0 to 0 takes any value.
    QTest::newRow("fewer than three words") << "#mem:100KB used" << 100 << 0
                                            << "Free:  100KB    Total:  KB" << 0 << -100;
    QTest::newRow("lower-case kb") << "#mem:1234kb / 4096kb" << 0 << 0
                                   << "Free:  0KB    Total:  4096kbKB" << 0 << 0;
    // Two spaces enclose an empty word 1; the total is still word 2.
    QTest::newRow("double space") << "#mem:10KB  2048KB" << 10 << 2048
                                  << "Free:  10KB    Total:  2048KB" << 2048 << 2038;
    QTest::newRow("free beyond int reads 0") << "#mem:1e20KB / 4096KB" << 0 << 4096
                                             << "Free:  0KB    Total:  4096KB" << 4096 << 4096;
    QTest::newRow("free not a number") << "#mem:nanKB / 4096KB" << 0 << 4096
                                       << "Free:  0KB    Total:  4096KB" << 4096 << 4096;
}

void TestPorts::foundMem()
{
    QVERIFY(window);
    QFETCH(QString, line);
    QFETCH(int, freeKB);
    QFETCH(int, totalKB);
    QFETCH(QString, label);
    QFETCH(int, barMaximum);
    QFETCH(int, barValue);

    QVERIFY(QMetaObject::invokeMethod(window.get(), "found_mem", Q_ARG(QString, line)));
    QCOMPARE(probe->freeKB(), freeKB);
    QCOMPARE(probe->totalKB(), totalKB);
    QCOMPARE(probe->ui()->flashmemory_label->text(), label);
    const QProgressBar *bar = probe->ui()->flashmemory_progressBar;
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->format(), QStringLiteral("Used: %p%"));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), barMaximum);
    QCOMPARE(bar->value(), barValue);
}

// The list shows short names, as Windows shows "COM3", and each opens the
// device it was listed at. Two names that differ only in their last
// character must both show whole in the narrow combo box.
void TestPorts::shortNamesOpenTheirDevices()
{
    QVERIFY(window);
    QextPortInfo usb0 = port(QStringLiteral("ttyUSB0"), 0x10c4, 0xea60);
    QextPortInfo usb1 = port(QStringLiteral("ttyUSB1"), 0x10c4, 0xea60);
    usb0.physName = QString::fromStdString(ptyA.slavePath());
    usb1.physName = QString::fromStdString(ptyB.slavePath());
    setPorts({usb0, usb1});
    quietTimeOut();

    QComboBox *combo = probe->ui()->portName_comboBox;
    QCOMPARE(entries(combo), QStringList({QStringLiteral("    ttyUSB0"), QStringLiteral("    ttyUSB1")}));
    // The refills worked on the first entry: its device got "#ver\n".
    QVERIFY(probe->serial().isOpen());
    QVERIFY(slaveOpen(ptyA));
    QCOMPARE(ptyA.readExactly(5, 10s).substr(0, 5), std::string("#ver\n")); // one for each refill
    QCOMPARE(drain(ptyB), std::string());

    combo->setCurrentIndex(1);
    probe->ui()->checkinfo_pushButton_->click();
    quietTimeOut();
    QCOMPARE(ptyB.readExactly(5, 10s), std::string("#ver\n"));
    QCOMPARE(ptyB.speed(), 4800u);
    QVERIFY(!slaveOpen(ptyA));
    QVERIFY(watcher->boxes().isEmpty());

    // Widths depend on the font: the form's Times New Roman resolves to its
    // metric twin Liberation Serif from fonts-liberation (scripts/setup.sh).
    const QString family = QFontInfo(combo->font()).family();
    QVERIFY2(family == QLatin1String("Liberation Serif"),
             qPrintable(QStringLiteral("the port list's font resolves to \"%1\"; its width is judged in "
                                       "Liberation Serif (fonts-liberation, scripts/setup.sh)").arg(family)));
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    for (const QString &text : entries(combo))
        QVERIFY2(combo->fontMetrics().horizontalAdvance(text) <= room.width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                .arg(text).arg(combo->fontMetrics().horizontalAdvance(text)).arg(room.width())));
}

void TestPorts::destructionClosesPort()
{
    QVERIFY(window);
    // The non-bridge ports go and ptyA comes: every refill opens ptyA.
    setPorts({port(QString::fromStdString(ptyA.slavePath()), 0x10c4, 0xea60)});
    quietTimeOut();
    QVERIFY(probe->serial().isOpen());
    QVERIFY(slaveOpen(ptyA));

    probe.reset();
    window.reset();
    QVERIFY(!slaveOpen(ptyA));
    QVERIFY(watcher->boxes().isEmpty());
}

QTEST_MAIN(TestPorts)
#include "tst_ports.moc"
