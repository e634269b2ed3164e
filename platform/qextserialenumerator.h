#ifndef QEXTSERIALENUMERATOR_H
#define QEXTSERIALENUMERATOR_H

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One serial port as the enumerator reports it.
struct QextPortInfo
{
    QString portName;   // the name the list shows: "COM3", or "ttyUSB0" on Linux
    QString friendName;
    QString physName;   // the device: "\\.\COM3" on Windows, "/dev/ttyUSB0" on Linux
    QString enumName;
    int vendorID = 0;
    int productID = 0;
};
Q_DECLARE_METATYPE(QextPortInfo)

// Lists the machine's serial ports and reports their arrival and removal.
class QextSerialEnumerator : public QObject
{
    Q_OBJECT

public:
    // Takes the port list as it is now: what differs later is news.
    explicit QextSerialEnumerator(QObject *parent = nullptr);
    ~QextSerialEnumerator() override;

    static QList<QextPortInfo> getPorts();
    // Reports what arrived and what went since the enumerator was created:
    // first as soon as the event loop runs, then as it happens.
    void setUpNotifications();

    // What to open for a listed port name. Windows opens "COM3" by name;
    // elsewhere it is the device the list found under that name, and a
    // name no longer listed stands for /dev/<name> (absolute paths and the
    // empty name stay as they are).
    static QString devicePath(const QString &portName);

    // Test seam: replaces the machine's port list (an empty function
    // restores it). The program never calls this.
    using PortSource = std::function<QList<QextPortInfo>()>;
    static void setPortSource(PortSource source);
    // Lists the ports again and reports what arrived and what went.
    void rescan();

signals:
    void deviceDiscovered(const QextPortInfo &info);
    void deviceRemoved(const QextPortInfo &info);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif
