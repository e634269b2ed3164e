#include "asyncserial.h"

#include <boost/asio/io_service.hpp>
#include <boost/asio/placeholders.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>
#include <boost/bind/bind.hpp>
#include <boost/shared_array.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#ifndef _WIN32
#include <sys/file.h>
#include <sys/ioctl.h>
#endif

using boost::placeholders::_1;
using boost::placeholders::_2;

namespace {
const size_t readBufferSize = 512;
}

struct AsyncSerialImpl : private boost::noncopyable
{
    AsyncSerialImpl() : port(ioService) {}

    boost::asio::io_service ioService;
    boost::asio::serial_port port;
    boost::thread ioThread;
    // Written by open and close; isOpen() may read it on any thread.
    std::atomic<bool> portOpen{false};
    bool errorFlag = false;
    // The opening whose I/O thread last reported a failure: open() must not
    // clear an error that came before it had finished. Under errorLock.
    unsigned failedGeneration = 0;
    mutable boost::mutex errorLock;
    std::vector<char> sendQueue;
    boost::shared_array<char> sendBuffer;
    size_t sendBufferSize = 0;
    boost::mutex sendQueueLock;
    char receiveBuffer[readBufferSize];
    boost::function<void(const char *, size_t)> receiveHandler;

    // Held while the handler is called, replaced or emptied, so that no call
    // is still running once clearReceiveHandler (and so close) has returned.
    boost::mutex handlerLock;
    // Counts the openings. Requests posted for one opening carry its number;
    // a request left in the service by an earlier opening (the shutdown that
    // close posts after an I/O error ended the thread, the first read of an
    // open that failed, a late resumeReads) is then ignored instead of
    // hitting the new device.
    std::atomic<unsigned> generation{0};
    // The opening that close() is shutting: its read errors are close's own
    // cancellation. Any other read error, during open() too, is a failure.
    std::atomic<unsigned> closingGeneration{0};

    // I/O thread only (and open() before the thread starts). readsHeld:
    // holdReads() was called and no restart has run since. heldRead: a read
    // completed and the next one waits for restartRead; the work keeps the
    // I/O thread running meanwhile, and shutdownPort lets it go. Only an
    // open port has one: once shutdownPort has run, nothing else would.
    bool readsHeld = false;
    std::optional<boost::asio::io_service::work> heldRead;

    // This opening made the terminal exclusive: only then does its close
    // give that up. The flag is the terminal's, not the handle's, so an open
    // that failed on another's lock must leave it alone.
    bool exclusive = false;
};

namespace {

// Windows opens a port for one program at a time; a Unix terminal opens
// for anyone, and a second reader would take part of what the device
// sends. The lock keeps out a second copy of this program even as root,
// which TIOCEXCL does not stop; TIOCEXCL keeps out every other program
// run without root's rights, lock or no lock. Taken
// before any setting, so that a refused open has not touched the line.
void takeExclusive(AsyncSerialImpl &impl)
{
#ifndef _WIN32
    const int fd = impl.port.native_handle();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
        throw boost::system::system_error(boost::system::error_code(errno, boost::system::system_category()));
    impl.exclusive = true;
#else
    (void)impl;
#endif
}

// Closes the device. The lock goes with the handle; exclusive use is the
// terminal's own state and would outlive it while anyone else (a pty's
// other handles) keeps the terminal, refusing this program's next open.
void closePort(AsyncSerialImpl &impl, boost::system::error_code &ec)
{
#ifndef _WIN32
    if (impl.exclusive && impl.port.is_open())
        ::ioctl(impl.port.native_handle(), TIOCNXCL); // fails only on a device already gone
#endif
    impl.exclusive = false;
    impl.port.close(ec);
}

} // namespace

boost::function<void()> asyncSerialOpeningHook;
boost::function<void()> asyncSerialClosingHook;

AsyncSerial::AsyncSerial() : pimpl(new AsyncSerialImpl)
{
}

AsyncSerial::AsyncSerial(const std::string &devname, unsigned int baud_rate,
                         boost::asio::serial_port_base::parity opt_parity,
                         boost::asio::serial_port_base::character_size opt_csize,
                         boost::asio::serial_port_base::flow_control opt_flow,
                         boost::asio::serial_port_base::stop_bits opt_stop)
    : pimpl(new AsyncSerialImpl)
{
    open(devname, baud_rate, opt_parity, opt_csize, opt_flow, opt_stop);
}

AsyncSerial::~AsyncSerial()
{
    if (isOpen()) {
        try {
            close();
        } catch (...) {
            // A destructor reports nothing; the port is closed either way.
        }
    }
}

void AsyncSerial::open(const std::string &devname, unsigned int baud_rate,
                       boost::asio::serial_port_base::parity opt_parity,
                       boost::asio::serial_port_base::character_size opt_csize,
                       boost::asio::serial_port_base::flow_control opt_flow,
                       boost::asio::serial_port_base::stop_bits opt_stop)
{
    if (isOpen())
        close();

    setError(true);
    pimpl->port.open(devname);
    unsigned gen = 0;
    try {
        takeExclusive(*pimpl);
        pimpl->port.set_option(boost::asio::serial_port_base::baud_rate(baud_rate));
        pimpl->port.set_option(opt_parity);
        pimpl->port.set_option(opt_csize);
        pimpl->port.set_option(opt_flow);
        pimpl->port.set_option(opt_stop);

        gen = ++pimpl->generation;
        pimpl->readsHeld = false;
        pimpl->ioService.post(boost::bind(&AsyncSerial::startRead, this, gen));
        boost::thread t([this] { pimpl->ioService.run(); });
        pimpl->ioThread.swap(t);
    } catch (...) {
        // The caller treats a failed open as a closed port and opens again;
        // a device left open here would make every later open fail.
        boost::system::error_code ignored;
        closePort(*pimpl, ignored);
        throw;
    }
    if (asyncSerialOpeningHook)
        asyncSerialOpeningHook();
    {
        // A failure the I/O thread has reported by now (a device lost as
        // soon as it opened) stands: the port is then open and failed like
        // any other, and close() closes it and says so.
        boost::lock_guard<boost::mutex> l(pimpl->errorLock);
        if (pimpl->failedGeneration != gen)
            pimpl->errorFlag = false;
    }
    pimpl->portOpen = true;
}

bool AsyncSerial::isOpen() const
{
    return pimpl->portOpen;
}

bool AsyncSerial::hasError() const
{
    boost::lock_guard<boost::mutex> l(pimpl->errorLock);
    return pimpl->errorFlag;
}

void AsyncSerial::close()
{
    if (!isOpen())
        return;
    pimpl->portOpen = false;
    const unsigned gen = pimpl->generation;
    pimpl->closingGeneration = gen;
    pimpl->ioService.post(boost::bind(&AsyncSerial::shutdownPortOf, this, gen));
    if (asyncSerialClosingHook)
        asyncSerialClosingHook();
    pimpl->ioThread.join();
    pimpl->ioService.reset();
    if (hasError()) {
        // Bytes written after the device failed (its thread had ended, so
        // nothing sent or dropped them) were meant for that device, not for
        // the next one that open brings.
        boost::lock_guard<boost::mutex> l(pimpl->sendQueueLock);
        pimpl->sendQueue.clear();
    }
    if (hasError())
        throw boost::system::system_error(boost::system::error_code(0, boost::system::system_category()),
                                          "Error while closing the device");
}

void AsyncSerial::write(const char *data, size_t size)
{
    {
        boost::lock_guard<boost::mutex> l(pimpl->sendQueueLock);
        pimpl->sendQueue.insert(pimpl->sendQueue.end(), data, data + size);
    }
    pimpl->ioService.post(boost::bind(&AsyncSerial::startWrite, this));
}

void AsyncSerial::write(const std::vector<char> &data)
{
    write(data.data(), data.size());
}

void AsyncSerial::write(const std::string &s)
{
    write(s.data(), s.size());
}

void AsyncSerial::holdReads()
{
    pimpl->readsHeld = true;
}

void AsyncSerial::resumeReads()
{
    pimpl->ioService.post(boost::bind(&AsyncSerial::restartRead, this, unsigned(pimpl->generation)));
}

void AsyncSerial::setReceiveHandler(const boost::function<void(const char *, size_t)> &callback)
{
    boost::lock_guard<boost::mutex> l(pimpl->handlerLock);
    pimpl->receiveHandler = callback;
}

void AsyncSerial::clearReceiveHandler()
{
    boost::lock_guard<boost::mutex> l(pimpl->handlerLock);
    pimpl->receiveHandler.clear();
}

void AsyncSerial::setError(bool e)
{
    boost::lock_guard<boost::mutex> l(pimpl->errorLock);
    pimpl->errorFlag = e;
}

// On the I/O thread: the device or the port failed.
void AsyncSerial::reportFailure()
{
    boost::lock_guard<boost::mutex> l(pimpl->errorLock);
    pimpl->errorFlag = true;
    pimpl->failedGeneration = pimpl->generation;
}

void AsyncSerial::startRead(unsigned generation)
{
    if (generation != pimpl->generation)
        return; // the first read of an open that failed
    pimpl->port.async_read_some(boost::asio::buffer(pimpl->receiveBuffer, readBufferSize),
                                boost::bind(&AsyncSerial::onReadDone, this, generation,
                                            boost::asio::placeholders::error,
                                            boost::asio::placeholders::bytes_transferred));
}

void AsyncSerial::onReadDone(unsigned generation, const boost::system::error_code &error,
                             size_t bytesTransferred)
{
    if (error) {
        if (pimpl->closingGeneration != generation) {
            shutdownPort();
            reportFailure();
        }
        return;
    }
    {
        boost::lock_guard<boost::mutex> l(pimpl->handlerLock);
        if (pimpl->receiveHandler)
            pimpl->receiveHandler(pimpl->receiveBuffer, bytesTransferred);
    }
    // A read that completed at once may have waited behind the shutdown
    // (close's, or a write error's): that found no held read to release, and
    // nothing would release one made now on a shut port, nor should a read
    // start on it.
    if (!pimpl->port.is_open())
        return;
    if (pimpl->readsHeld) {
        pimpl->heldRead.emplace(pimpl->ioService);
        return;
    }
    startRead(generation);
}

void AsyncSerial::restartRead(unsigned generation)
{
    if (generation != pimpl->generation)
        return; // meant for an earlier opening
    pimpl->readsHeld = false;
    if (!pimpl->heldRead)
        return; // reading never stopped, or the port has been shut
    pimpl->heldRead.reset();
    startRead(generation);
}

void AsyncSerial::startWrite()
{
    if (pimpl->sendBuffer)
        return; // the write in flight takes the queue when it completes

    boost::lock_guard<boost::mutex> l(pimpl->sendQueueLock);
    sendQueuedBytes();
}

// Moves everything queued into one new batch and starts writing it; the
// caller holds sendQueueLock.
void AsyncSerial::sendQueuedBytes()
{
    pimpl->sendBufferSize = pimpl->sendQueue.size();
    pimpl->sendBuffer.reset(new char[pimpl->sendBufferSize]);
    std::copy(pimpl->sendQueue.begin(), pimpl->sendQueue.end(), pimpl->sendBuffer.get());
    pimpl->sendQueue.clear();
    boost::asio::async_write(pimpl->port, boost::asio::buffer(pimpl->sendBuffer.get(), pimpl->sendBufferSize),
                             boost::bind(&AsyncSerial::onWriteDone, this, boost::asio::placeholders::error));
}

void AsyncSerial::onWriteDone(const boost::system::error_code &error)
{
    if (error) {
        reportFailure();
        shutdownPort();
        // The failed batch, and what was queued behind it for the device
        // that failed, are dropped; with the buffer left set no write would
        // ever start again, not even after close and open.
        boost::lock_guard<boost::mutex> l(pimpl->sendQueueLock);
        pimpl->sendBuffer.reset();
        pimpl->sendBufferSize = 0;
        pimpl->sendQueue.clear();
        return;
    }

    boost::lock_guard<boost::mutex> l(pimpl->sendQueueLock);
    if (pimpl->sendQueue.empty()) {
        pimpl->sendBuffer.reset();
        pimpl->sendBufferSize = 0;
        return;
    }
    sendQueuedBytes();
}

void AsyncSerial::shutdownPort()
{
    boost::system::error_code ec;
    pimpl->port.cancel(ec);
    if (ec)
        reportFailure();
    closePort(*pimpl, ec);
    if (ec)
        reportFailure();
    // A held read will not be restarted on a shut port; the thread may end.
    pimpl->heldRead.reset();
}

void AsyncSerial::shutdownPortOf(unsigned generation)
{
    // After an I/O error no thread was left to run close's request; the next
    // opening's thread finds it here and must not shut its own device.
    if (generation != pimpl->generation)
        return;
    shutdownPort();
}

CallbackAsyncSerial::CallbackAsyncSerial()
{
}

CallbackAsyncSerial::CallbackAsyncSerial(const std::string &devname, unsigned int baud_rate,
                                         boost::asio::serial_port_base::parity opt_parity,
                                         boost::asio::serial_port_base::character_size opt_csize,
                                         boost::asio::serial_port_base::flow_control opt_flow,
                                         boost::asio::serial_port_base::stop_bits opt_stop)
    : AsyncSerial(devname, baud_rate, opt_parity, opt_csize, opt_flow, opt_stop)
{
}

CallbackAsyncSerial::~CallbackAsyncSerial()
{
    clearReceiveHandler();
}

void CallbackAsyncSerial::setHandler(const boost::function<void(const char *, size_t)> &callback)
{
    setReceiveHandler(callback);
}

void CallbackAsyncSerial::clearHandler()
{
    clearReceiveHandler();
}
