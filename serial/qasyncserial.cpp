#include "qasyncserial.h"

#include "asyncserial.h"
#include "lineframer.h"

#include <boost/bind/bind.hpp>
#include <boost/system/system_error.hpp>
#include <boost/weak_ptr.hpp>

#include <mutex>

using boost::placeholders::_1;
using boost::placeholders::_2;

namespace {

// Lines raised but not yet taken by the owning thread, above which the link
// starts no further read. Qt hands a thread its posted events in batches,
// and a timer waits for the batch in progress; at the 10 to 20 us a data
// line costs the window, 1024 lines keep a batch near 20 ms against its
// 200 ms tick (4096 already made ticks 80 ms late). Each waiting line is a
// queued event with its own copy of the text, so the backlog stays near
// 300 KB. At the real line rate it is seven seconds of data, never reached.
const long backlogLimit = 1024;
// Reading resumes once the backlog has halved: one restart per half a
// backlog rather than one per read.
const long backlogResume = backlogLimit / 2;

} // namespace

struct QAsyncSerialImpl
{
    explicit QAsyncSerialImpl(LineFramer::LineCallback onLine) : pendingText(std::move(onLine)) {}

    // On the owning thread: the lines of one read have been handled.
    void taken(long lines)
    {
        std::lock_guard<std::mutex> l(backlogLock);
        backlog -= lines;
        if (holding && backlog <= backlogResume) {
            holding = false;
            asyncSerial.resumeReads();
        }
    }

    // On the I/O thread, inside the receive handler, after raising the
    // lines of one read. The decision and the flag share the lock with
    // taken(), so a restart is never lost between them.
    void raised(long lines)
    {
        std::lock_guard<std::mutex> l(backlogLock);
        backlog += lines;
        if (backlog > backlogLimit) {
            holding = true;
            asyncSerial.holdReads();
        }
    }

    CallbackAsyncSerial asyncSerial;
    // Holds the received text after the last line separator. Touched only by
    // the I/O thread while the port is open, and by close() once the thread
    // has been joined.
    LineFramer pendingText;
    // Lines raised by the current feed; I/O thread only.
    long linesInRead = 0;

    std::mutex backlogLock;
    // Lines raised whose taken() call has not run yet. Kept across close()
    // and open(): lines raised before a close still reach their receivers,
    // and a new opening holds back as long as they wait.
    long backlog = 0;
    // Reads were held back and no restart has been asked for since.
    bool holding = false;
};

QAsyncSerial::QAsyncSerial()
    : pimpl(new QAsyncSerialImpl([this](const QString &line, int) {
          ++pimpl->linesInRead;
          emit lineReceived(line);
      }))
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
    pimpl->linesInRead = 0;
    pimpl->pendingText.feed(data, size);
    const long lines = pimpl->linesInRead;
    if (lines == 0)
        return;
    // Posted to this object's thread after the lines queued there, so it
    // runs once that thread has handled them. Qt drops it if this object goes
    // first; the weak pointer keeps it from outliving the state it counts in.
    boost::weak_ptr<QAsyncSerialImpl> impl = pimpl;
    QMetaObject::invokeMethod(
        this,
        [impl, lines] {
            if (boost::shared_ptr<QAsyncSerialImpl> p = impl.lock())
                p->taken(lines);
        },
        Qt::QueuedConnection);
    pimpl->raised(lines);
}
