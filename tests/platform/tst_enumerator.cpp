/*
 * Tests the serial-port enumerator through a replaceable port source: each test installs a lambda
 * with setPortSource that returns a list it controls, then drives getPorts, rescan,
 * setUpNotifications and devicePath. It checks the results, or the deviceDiscovered and
 * deviceRemoved emissions caught by QSignalSpy. The lambdas capture local lists by reference, so
 * changing a list between calls is how a test makes a port arrive or leave. The cleanup slot
 * clears the source after every test, so the machine's real ports come back. Tests that depend on
 * notifications branch on whether udev runs: the udev branch expects one extra open descriptor,
 * the other expects one-second polling.
 */
#include "qextserialenumerator.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QSerialPortInfo>
#include <QtTest>

namespace {

// Builds a record whose friendName is the name plus " bridge" and whose physName equals the name;
// signalCarriesTheWholeRecord relies on this to expect "/dev/ttyUSB0 bridge".
QextPortInfo port(const QString &name, int vid = 0x10c4, int pid = 0xea60)
{
    QextPortInfo p;
    p.portName = name;
    p.friendName = name + " bridge";
    p.physName = name;
    p.enumName = QStringLiteral("USB");
    p.vendorID = vid;
    p.productID = pid;
    return p;
}

// One record per name, in the given order, all with the default ids. The rescan table is written
// as name lists because only names decide what differs.
QList<QextPortInfo> ports(const QStringList &names)
{
    QList<QextPortInfo> list;
    for (const QString &n : names)
        list.append(port(n));
    return list;
}

// Takes the first argument of each captured emission as a QextPortInfo and keeps its portName, in
// emission order, so a spy compares directly with an expected QStringList.
QStringList names(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).value<QextPortInfo>().portName;
    return out;
}

// Counts the entries of /proc/self/fd. Tests compare two counts taken the same way, so only the
// difference matters. Where /proc is absent, the listing is empty and both counts are 0.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Treats the existence of udev's control socket as udev running. Off Linux this is always false,
// so those platforms take the polling branches.
bool udevRunning()
{
#ifdef Q_OS_LINUX
    return QFileInfo::exists(QStringLiteral("/run/udev/control"));
#else
    return false;
#endif
}

} // namespace

class TestEnumerator : public QObject
{
    Q_OBJECT

private slots:
    // An empty function gives the machine's own list back, as the end of
    // seamListKeepsOrderAndFields checks; clearing after every test keeps one test's fake list
    // from reaching the next.
    void cleanup() { QextSerialEnumerator::setPortSource({}); }

    void seamListKeepsOrderAndFields()
    {
        // Zero ids and two different vendor ids check that every field, zero included, passes
        // through unchanged and in the source's order.
        QList<QextPortInfo> given{port("/dev/ttyUSB3", 0x10c4, 0x1), port("/dev/ttyS0", 0, 0),
                                  port("/dev/ttyUSB1", 0x0403, 0x6001)};
        QextSerialEnumerator::setPortSource([&] { return given; });

        const QList<QextPortInfo> got = QextSerialEnumerator::getPorts();
        QCOMPARE(got.size(), 3);
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].portName, given[i].portName);
            QCOMPARE(got[i].friendName, given[i].friendName);
            QCOMPARE(got[i].physName, given[i].physName);
            QCOMPARE(got[i].enumName, given[i].enumName);
            QCOMPARE(got[i].vendorID, given[i].vendorID);
            QCOMPARE(got[i].productID, given[i].productID);
        }

        // Clearing the seam gives the machine's own list back.
        QextSerialEnumerator::setPortSource({});
        // Only the count is compared: the real enumeration must list exactly as many ports as
        // QSerialPortInfo does.
        QCOMPARE(QextSerialEnumerator::getPorts().size(), QSerialPortInfo::availablePorts().size());
    }

    // Each row gives the list the enumerator starts from, the list at the rescan, and the names
    // expected in the removal and discovery signals, in order. Example, "swapped": before A,B and
    // after B,C,D gives removed A and discovered C then D. B is in both lists, so it stays silent.
    // Reordering alone reports nothing.
    void rescanReportsTheDifference_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("discovered");

        const QStringList none;
        QTest::newRow("unchanged") << QStringList{"A", "B"} << QStringList{"A", "B"} << none << none;
        QTest::newRow("both empty") << none << none << none << none;
        QTest::newRow("reordered") << QStringList{"A", "B"} << QStringList{"B", "A"} << none << none;
        QTest::newRow("first arrival") << none << QStringList{"A"} << none << QStringList{"A"};
        QTest::newRow("one more") << QStringList{"A"} << QStringList{"A", "B"} << none << QStringList{"B"};
        QTest::newRow("one gone") << QStringList{"A", "B", "C"} << QStringList{"A", "C"}
                                  << QStringList{"B"} << none;
        QTest::newRow("all gone") << QStringList{"A", "B"} << none << QStringList{"A", "B"} << none;
        QTest::newRow("swapped") << QStringList{"A", "B"} << QStringList{"B", "C", "D"}
                                 << QStringList{"A"} << QStringList{"C", "D"};
    }

    void rescanReportsTheDifference()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, discovered);

        // The source is set before construction, so the enumerator's first list is "before". A row
        // with an empty "before" and "A" after expects A to be discovered at the first rescan.
        QList<QextPortInfo> current = ports(before);
        QextSerialEnumerator::setPortSource([&] { return current; });
        QextSerialEnumerator e;
        QSignalSpy gone(&e, &QextSerialEnumerator::deviceRemoved);
        QSignalSpy came(&e, &QextSerialEnumerator::deviceDiscovered);

        current = ports(after);
        e.rescan();
        QCOMPARE(names(gone), removed);
        QCOMPARE(names(came), discovered);

        // The new list is the base of the next comparison.
        e.rescan();
        // The second rescan sees the same list as the first, so it must emit nothing and both
        // counts stay at the first rescan's size.
        QCOMPARE(gone.size(), removed.size());
        QCOMPARE(came.size(), discovered.size());
    }

    void signalCarriesTheWholeRecord()
    {
        QList<QextPortInfo> current;
        QextSerialEnumerator::setPortSource([&] { return current; });
        QextSerialEnumerator e;
        QSignalSpy came(&e, &QextSerialEnumerator::deviceDiscovered);
        QSignalSpy gone(&e, &QextSerialEnumerator::deviceRemoved);

        current = {port("/dev/ttyUSB0", 0x10c4, 0xea60)};
        e.rescan();
        QCOMPARE(came.size(), 1);
        const QextPortInfo arrived = came.at(0).at(0).value<QextPortInfo>();
        QCOMPARE(arrived.vendorID, 0x10c4);
        QCOMPARE(arrived.productID, 0xea60);
        QCOMPARE(arrived.friendName, QStringLiteral("/dev/ttyUSB0 bridge"));

        // The removal signal carries the record as it was last listed, ids included, although the
        // source no longer returns it.
        current.clear();
        e.rescan();
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.at(0).at(0).value<QextPortInfo>().vendorID, 0x10c4);
    }

    void signalsReachQueuedReceivers()
    {
        QList<QextPortInfo> current;
        QextSerialEnumerator::setPortSource([&] { return current; });
        QextSerialEnumerator e;
        QString seen;
        QObject receiver;
        // A queued connection copies the argument into an event, so QextPortInfo must work with
        // Qt's meta-type system. QTRY_COMPARE then runs the event loop until the call is delivered
        // or the wait runs out.
        connect(&e, &QextSerialEnumerator::deviceDiscovered, &receiver,
                [&](const QextPortInfo &p) { seen = p.portName; }, Qt::QueuedConnection);
        current = {port("/dev/ttyUSB7")};
        e.rescan();
        QTRY_COMPARE(seen, QStringLiteral("/dev/ttyUSB7"));
    }

    void notificationsFollowThePortList()
    {
        QList<QextPortInfo> current = ports({"A"});
        QextSerialEnumerator::setPortSource([&] { return current; });

        const int fdsBefore = openDescriptors();
        QextSerialEnumerator e;
        QSignalSpy came(&e, &QextSerialEnumerator::deviceDiscovered);
        QSignalSpy gone(&e, &QextSerialEnumerator::deviceRemoved);
        e.setUpNotifications();
        e.setUpNotifications();   // a second call changes nothing

        if (udevRunning()) {
            // The udev monitor holds one netlink socket while it listens;
            // a rescan waits for a tty event, and none comes here, so the
            // change is still news to a rescan of the test's own.
            QCOMPARE(openDescriptors(), fdsBefore + 1);
            // The list changes after setup, and processEvents lets any pending notification run.
            // The explicit rescan must still report A gone and B arrived, each exactly once.
            current = ports({"B"});
            QCoreApplication::processEvents();
            e.rescan();
            QCOMPARE(names(gone), QStringList{"A"});
            QCOMPARE(names(came), QStringList{"B"});
        } else {
            // The one-second poll notices each change by itself, once: a
            // change reported twice would come before the next one.
            QCOMPARE(openDescriptors(), fdsBefore);
            current = ports({"B"});
            // Waits for the poll to see the change by itself; nothing in the test calls rescan
            // here.
            QTRY_COMPARE_WITH_TIMEOUT(came.size(), 1, 60000); // stops only a hung test
            QCOMPARE(names(gone), QStringList{"A"});
            QCOMPARE(names(came), QStringList{"B"});
            // The spies accumulate, so the second change shows up as the second entry of each
            // list: gone A then B, came B then C.
            current = ports({"C"});
            QTRY_COMPARE_WITH_TIMEOUT(came.size(), 2, 60000);
            QCOMPARE(names(gone), QStringList({"A", "B"}));
            QCOMPARE(names(came), QStringList({"B", "C"}));
        }
    }

    // The window lists the ports just after the enumerator has taken its
    // list, and sets up the notifications only once its start-up box has
    // closed. What came or went meanwhile is news at the first pass of the
    // event loop, whether a udev event or a poll would ever tell, and once.
    void changesBeforeNotificationsAreNews()
    {
        QList<QextPortInfo> current = ports({"A", "B"});
        QextSerialEnumerator::setPortSource([&] { return current; });
        QextSerialEnumerator e;
        QSignalSpy came(&e, &QextSerialEnumerator::deviceDiscovered);
        QSignalSpy gone(&e, &QextSerialEnumerator::deviceRemoved);

        // The list changes after the enumerator has taken its first list (A,B) and before
        // notifications start, so B,C must later show as C discovered and A removed.
        current = ports({"B", "C"});
        e.setUpNotifications();
        QCOMPARE(came.size() + gone.size(), 0); // the receivers are not wired yet
        QCoreApplication::processEvents();
        QCOMPARE(names(came), QStringList{"C"});
        QCOMPARE(names(gone), QStringList{"A"});

        // A rescan right after the first pass of the event loop finds nothing new, so the change
        // is reported once in total.
        e.rescan();
        QCOMPARE(came.size(), 1);
        QCOMPARE(gone.size(), 1);
    }

    void deletingEndsNotifications()
    {
        QList<QextPortInfo> current = ports({"A"});
        QextSerialEnumerator::setPortSource([&] { return current; });

        const int fdsBefore = openDescriptors();
        // Made on the heap so it can be deleted in the middle of the test, while its notifications
        // may be set up and running.
        auto *e = new QextSerialEnumerator;
        e->setUpNotifications();
        QCoreApplication::processEvents();
        delete e;
        // The descriptor count must be back to where it was before construction, so deleting gives
        // back whatever the listening held open.
        QCOMPARE(openDescriptors(), fdsBefore);

        // Polling, an enumerator set up after the deletion looks later than
        // anything the deleted one could have left running; once it has
        // seen the change, that time has passed without harm.
        QextSerialEnumerator later;
        QSignalSpy came(&later, &QextSerialEnumerator::deviceDiscovered);
        later.setUpNotifications();
        current = ports({"B"});
        // Only the polling branch is checked: with udev, nothing here would send a tty event to
        // report the change.
        if (!udevRunning()) {
            QTRY_COMPARE_WITH_TIMEOUT(came.size(), 1, 60000); // stops only a hung test
            QCOMPARE(names(came), QStringList{"B"});
        }
    }

    // Names that differ only in their last character, and the devices
    // they were listed at.
    void devicePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
#ifdef Q_OS_WIN
        QTest::newRow("a COM port opens by name") << "COM3" << "COM3";
#else
        QTest::newRow("first") << "ttyUSB0" << "/run/test/a/ttyUSB0";
        QTest::newRow("second") << "ttyUSB1" << "/run/test/b/ttyUSB1";
        QTest::newRow("not listed") << "ttyUSB2" << "/dev/ttyUSB2";
        QTest::newRow("listed without a device") << "ttyS9" << "/dev/ttyS9";
        QTest::newRow("a path stays") << "/dev/pts/7" << "/dev/pts/7";
        QTest::newRow("empty stays empty") << "" << "";
#endif
    }

    void devicePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, device);
        // The fixture for devicePath_data: two names whose devices sit in different folders, one
        // record without a physName, and one record whose name is already a path but whose
        // physName points elsewhere.
        QList<QextPortInfo> listed{port("ttyUSB0"), port("ttyUSB1"), port("ttyS9"), port("/dev/pts/7")};
        listed[0].physName = "/run/test/a/ttyUSB0";
        listed[1].physName = "/run/test/b/ttyUSB1";
        listed[2].physName.clear();
        listed[3].physName = "/elsewhere";
        QextSerialEnumerator::setPortSource([&] { return listed; });
        // Example: "ttyUSB1" must give "/run/test/b/ttyUSB1", not the "a" path of the similar
        // "ttyUSB0", so the whole name decides. "ttyS9" is listed with an empty physName and, like
        // the unlisted "ttyUSB2", falls back to "/dev/" plus the name. "/dev/pts/7" comes back as
        // given despite its "/elsewhere" record.
        QCOMPARE(QextSerialEnumerator::devicePath(name), device);
    }

    void machinePortsHaveShortNames()
    {
        const QList<QextPortInfo> list = QextSerialEnumerator::getPorts();
        qDebug() << list.size() << "serial ports on this machine";
        for (const QextPortInfo &p : list) {
            QVERIFY(!p.portName.isEmpty());
            // Real port names must be bare, with neither a leading slash nor a backslash. The full
            // location lives only in physName, which must match QSerialPortInfo's systemLocation.
            QVERIFY2(!p.portName.startsWith('/') && !p.portName.contains('\\'), qPrintable(p.portName));
            QCOMPARE(QSerialPortInfo(p.portName).systemLocation(), p.physName);
#ifndef Q_OS_WIN
            QCOMPARE(QextSerialEnumerator::devicePath(p.portName), p.physName);
            QVERIFY2(QFileInfo::exists(p.physName), qPrintable(p.physName));
#endif
        }
        // Nothing changes between two looks at an idle machine.
        QextSerialEnumerator e;
        QSignalSpy came(&e, &QextSerialEnumerator::deviceDiscovered);
        QSignalSpy gone(&e, &QextSerialEnumerator::deviceRemoved);
        // The enumerator is constructed and rescanned at once on the real list, so any emission
        // would mean the enumeration is unstable between two looks.
        e.rescan();
        QCOMPARE(came.size() + gone.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEnumerator)
#include "tst_enumerator.moc"
