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
    QString portName;   // the name to open: "COM3", or "/dev/ttyUSB0" on Linux
    QString friendName;
    QString physName;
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
    explicit QextSerialEnumerator(QObject *parent = nullptr);
    ~QextSerialEnumerator() override;

    static QList<QextPortInfo> getPorts();
    void setUpNotifications();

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
