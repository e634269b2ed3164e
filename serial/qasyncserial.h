#ifndef QASYNCSERIAL_H
#define QASYNCSERIAL_H

#include <QObject>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <cstddef>

struct QAsyncSerialImpl;

// The serial link as the window sees it: text in, lines out. Received bytes
// are cut into lines on the I/O thread and raised as lineReceived, which Qt
// queues to the receiver's thread. System errors never reach the caller;
// isOpen() and hasError() tell the port's state.
//
// Lines wait until the thread that owns the link has taken them: once about
// 1024 raised lines have not yet been taken by that thread's event loop, the
// I/O thread stops reading until half of them have, and the rest stays in
// the device's buffer. A link whose own thread runs no event
// loop therefore stalls after that many lines; close() and destruction still
// return at once.
class QAsyncSerial : public QObject
{
    Q_OBJECT

public:
    QAsyncSerial();
    QAsyncSerial(QString devname, unsigned int baudrate);
    ~QAsyncSerial() override;

    void open(QString devname, unsigned int baudrate);
    bool isOpen();
    bool hasError();
    void close();
    void write(QString data);

signals:
    void lineReceived(QString data);

private:
    void onBytesReceived(const char *data, size_t size);

    boost::shared_ptr<QAsyncSerialImpl> pimpl;
};

#endif
