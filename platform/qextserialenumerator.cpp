#include "qextserialenumerator.h"

#include <QSerialPortInfo>
#include <QSet>
#include <QTimer>

#ifdef KORVANE_HAVE_UDEV
#include <QFileInfo>
#include <QSocketNotifier>
#include <libudev.h>
#endif

namespace {

QextSerialEnumerator::PortSource &portSource()
{
    static QextSerialEnumerator::PortSource source;
    return source;
}

QList<QextPortInfo> machinePorts()
{
    QList<QextPortInfo> ports;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : available) {
        QextPortInfo info;
        // The short name, as Windows lists "COM3": a device path would not
        // fit the window's port list. devicePath() gives the path back.
        info.portName = port.portName();
        info.friendName = port.description();
        info.physName = port.systemLocation();
        info.enumName = port.manufacturer();
        info.vendorID = port.hasVendorIdentifier() ? port.vendorIdentifier() : 0;
        info.productID = port.hasProductIdentifier() ? port.productIdentifier() : 0;
        ports.append(info);
    }
    return ports;
}

} // namespace

struct QextSerialEnumerator::Private
{
    QList<QextPortInfo> known;   // the list as of the last rescan
    bool notifying = false;
    QTimer *poll = nullptr;
#ifdef KORVANE_HAVE_UDEV
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    QSocketNotifier *notifier = nullptr;
    QTimer *settle = nullptr;
#endif

    ~Private()
    {
#ifdef KORVANE_HAVE_UDEV
        // Stop watching the descriptor before the monitor closes it.
        delete notifier;
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
#endif
    }
};

QextSerialEnumerator::QextSerialEnumerator(QObject *parent)
    : QObject(parent), d(new Private)
{
    qRegisterMetaType<QextPortInfo>();
    d->known = getPorts();
}

QextSerialEnumerator::~QextSerialEnumerator() = default;

QList<QextPortInfo> QextSerialEnumerator::getPorts()
{
    if (portSource())
        return portSource()();
    return machinePorts();
}

QString QextSerialEnumerator::devicePath(const QString &portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    if (portName.isEmpty() || portName.startsWith(QLatin1Char('/')))
        return portName;
    const QList<QextPortInfo> ports = getPorts();
    for (const QextPortInfo &port : ports)
        if (port.portName == portName && !port.physName.isEmpty())
            return port.physName;
    return QStringLiteral("/dev/") + portName;
#endif
}

void QextSerialEnumerator::setPortSource(PortSource source)
{
    portSource() = std::move(source);
}

void QextSerialEnumerator::setUpNotifications()
{
    if (d->notifying)
        return;
    d->notifying = true;
    // What came or went since the list was taken (while a start-up box was
    // open, say) made no udev event that a monitor set up now would hear:
    // it is news once the event loop runs, when the receivers are wired.
    QMetaObject::invokeMethod(this, &QextSerialEnumerator::rescan, Qt::QueuedConnection);

#ifdef KORVANE_HAVE_UDEV
    // Without a running udev daemon (a container, a minimal system) the
    // monitor opens but never hears anything; poll there instead.
    if (QFileInfo::exists(QStringLiteral("/run/udev/control")))
        d->context = udev_new();
    if (d->context)
        d->monitor = udev_monitor_new_from_netlink(d->context, "udev");
    if (d->monitor
        && udev_monitor_filter_add_match_subsystem_devtype(d->monitor, "tty", nullptr) >= 0
        && udev_monitor_enable_receiving(d->monitor) >= 0) {
        // Several events come in a burst when a bridge is plugged in; one
        // rescan a moment after the last of them is enough.
        d->settle = new QTimer(this);
        d->settle->setSingleShot(true);
        d->settle->setInterval(200);
        connect(d->settle, &QTimer::timeout, this, &QextSerialEnumerator::rescan);

        d->notifier = new QSocketNotifier(udev_monitor_get_fd(d->monitor),
                                          QSocketNotifier::Read, this);
        connect(d->notifier, &QSocketNotifier::activated, this, [this] {
            if (udev_device *dev = udev_monitor_receive_device(d->monitor))
                udev_device_unref(dev);
            d->settle->start();
        });
        return;
    }
    // No udev to listen to: fall back to polling.
    if (d->monitor) {
        udev_monitor_unref(d->monitor);
        d->monitor = nullptr;
    }
    if (d->context) {
        udev_unref(d->context);
        d->context = nullptr;
    }
#endif

    d->poll = new QTimer(this);
    d->poll->setInterval(1000);
    connect(d->poll, &QTimer::timeout, this, &QextSerialEnumerator::rescan);
    d->poll->start();
}

void QextSerialEnumerator::rescan()
{
    const QList<QextPortInfo> now = getPorts();

    QSet<QString> before, after;
    for (const QextPortInfo &p : d->known)
        before.insert(p.portName);
    for (const QextPortInfo &p : now)
        after.insert(p.portName);

    // Take the new list before emitting: a slot may well rescan again.
    const QList<QextPortInfo> old = d->known;
    d->known = now;

    for (const QextPortInfo &p : old)
        if (!after.contains(p.portName))
            emit deviceRemoved(p);
    for (const QextPortInfo &p : now)
        if (!before.contains(p.portName))
            emit deviceDiscovered(p);
}
