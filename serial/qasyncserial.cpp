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

// A count of raised lines and of their characters.
struct Backlog
{
    long lines = 0;
    qint64 chars = 0;
};

// Above either bound the link starts no further read.
//
// Lines: Qt hands a thread its posted events in batches, and a timer waits
// for the batch in progress; at the 10 to 20 us a data line costs the
// window, 1024 lines keep a batch near 20 ms against its 200 ms tick (4096
// already made ticks 80 ms late). At the real line rate that is seven
// seconds of data, never reached.
//
// Characters: a line may be 64 Ki characters long, so the line bound alone
// would let over 128 MB wait. A waiting line is a queued event holding its
// text, two bytes a character; the bounds are checked after each read,
// which may add up to 512 lines or one long line, and the line framer
// keeps up to a line's pending text besides. What waits therefore stays
// under about 1.5 MB whatever the sender does (measured: 0.3 MB with
// 38-character lines, 0.9 MB with 64 Ki-character lines or no line feed).
const long backlogLines = 1024;
const qint64 backlogChars = 256 * 1024;

bool overTheBound(const Backlog &b)
{
    return b.lines > backlogLines || b.chars > backlogChars;
}

// Reading resumes once the backlog has halved in both: one restart per half
// a backlog rather than one per read.
bool halved(const Backlog &b)
{
    return b.lines <= backlogLines / 2 && b.chars <= backlogChars / 2;
}

} // namespace

struct QAsyncSerialImpl
{
    explicit QAsyncSerialImpl(LineFramer::LineCallback onLine) : pendingText(std::move(onLine)) {}

    // On the owning thread: the lines of one read have been handled.
    void taken(const Backlog &read)
    {
        std::lock_guard<std::mutex> l(backlogLock);
        backlog.lines -= read.lines;
        backlog.chars -= read.chars;
        if (holding && halved(backlog)) {
            holding = false;
            asyncSerial.resumeReads();
        }
    }

    // On the I/O thread, inside the receive handler, after raising the
    // lines of one read. The decision and the flag share the lock with
    // taken(), so a restart is never lost between them.
    void raised(const Backlog &read)
    {
        std::lock_guard<std::mutex> l(backlogLock);
        backlog.lines += read.lines;
        backlog.chars += read.chars;
        if (overTheBound(backlog)) {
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
    Backlog inRead;

    std::mutex backlogLock;
    // Lines raised whose taken() call has not run yet. Kept across close()
    // and open(): lines raised before a close still reach their receivers,
    // and a new opening holds back as long as they wait.
    Backlog backlog;
    // Reads were held back and no restart has been asked for since.
    bool holding = false;
};

QAsyncSerial::QAsyncSerial()
    : pimpl(new QAsyncSerialImpl([this](const QString &line, int) {
          ++pimpl->inRead.lines;
          pimpl->inRead.chars += line.size();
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
    pimpl->inRead = Backlog();
    pimpl->pendingText.feed(data, size);
    const Backlog read = pimpl->inRead;
    if (read.lines == 0)
        return;
    // Posted to this object's thread after the lines queued there, so it
    // runs once that thread has handled them. Qt drops it if this object goes
    // first; the weak pointer keeps it from outliving the state it counts in.
    boost::weak_ptr<QAsyncSerialImpl> impl = pimpl;
    QMetaObject::invokeMethod(
        this,
        [impl, read] {
            if (boost::shared_ptr<QAsyncSerialImpl> p = impl.lock())
                p->taken(read);
        },
        Qt::QueuedConnection);
    pimpl->raised(read);
}
