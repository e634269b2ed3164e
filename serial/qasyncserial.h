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
// Lines wait until the thread that owns the link has taken them: once more
// than 1024 raised lines, or more than 256 Ki characters of them, wait for
// that thread's event loop, the link starts no further read, and the owning
// thread starts reading again once both have halved. Writes, close() and
// errors go on meanwhile. What this guarantees is bounded memory in this
// process (under about 1.5 MB), whatever the sender does.
// Bytes not read meanwhile wait in the driver: a pseudo-terminal then holds
// the sender back, but a real port opened without flow control buffers only
// a few kilobytes in the kernel, so if the owning thread stalls for long,
// what the device sends beyond that may be lost at the driver. A device
// lost while reading waits is noticed at the next write or once reading
// resumes. A link whose own thread runs no event loop stops reading after
// those lines; close() and destruction still return at once.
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
