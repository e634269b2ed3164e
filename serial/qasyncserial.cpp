#include "qasyncserial.h"

#include "asyncserial.h"
#include "lineframer.h"

#include <boost/bind/bind.hpp>
#include <boost/system/system_error.hpp>

using boost::placeholders::_1;
using boost::placeholders::_2;

struct QAsyncSerialImpl
{
    explicit QAsyncSerialImpl(LineFramer::LineCallback onLine) : pendingText(std::move(onLine)) {}

    CallbackAsyncSerial asyncSerial;
    // Holds the received text after the last line separator. Touched only by
    // the I/O thread while the port is open, and by close() once the thread
    // has been joined.
    LineFramer pendingText;
};

QAsyncSerial::QAsyncSerial()
    : pimpl(new QAsyncSerialImpl([this](const QString &line, int) { emit lineReceived(line); }))
{
}

QAsyncSerial::QAsyncSerial(QString devname, unsigned int baudrate)
    : QAsyncSerial()
{
    open(devname, baudrate);
}

QAsyncSerial::~QAsyncSerial()
{
    pimpl->asyncSerial.clearHandler();
    try {
        pimpl->asyncSerial.close();
    } catch (...) {
    }
}

void QAsyncSerial::open(QString devname, unsigned int baudrate)
{
    try {
        const QByteArray name = devname.toLatin1();
        pimpl->asyncSerial.open(std::string(name.constData(), size_t(name.size())), baudrate,
                                boost::asio::serial_port_base::parity(boost::asio::serial_port_base::parity::none),
                                boost::asio::serial_port_base::character_size(8),
                                boost::asio::serial_port_base::flow_control(boost::asio::serial_port_base::flow_control::none),
                                boost::asio::serial_port_base::stop_bits(boost::asio::serial_port_base::stop_bits::one));
    } catch (boost::system::system_error &) {
        // The caller reads the outcome from isOpen() and hasError().
    }
    pimpl->asyncSerial.setHandler(boost::bind(&QAsyncSerial::onBytesReceived, this, _1, _2));
}

bool QAsyncSerial::isOpen()
{
    return pimpl->asyncSerial.isOpen();
}

bool QAsyncSerial::hasError()
{
    return pimpl->asyncSerial.hasError();
}

void QAsyncSerial::close()
{
    pimpl->asyncSerial.clearHandler();
    try {
        pimpl->asyncSerial.close();
    } catch (boost::system::system_error &) {
        // "Error while closing the device": hasError() tells it.
    }
    pimpl->pendingText.clear();
}

void QAsyncSerial::write(QString data)
{
    // One byte per character; characters above U+00FF become '?'.
    pimpl->asyncSerial.write(data.toLatin1().toStdString());
}

void QAsyncSerial::onBytesReceived(const char *data, size_t size)
{
    pimpl->pendingText.feed(data, size);
}
