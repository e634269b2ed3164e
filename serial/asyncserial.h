#ifndef ASYNCSERIAL_H
#define ASYNCSERIAL_H

#include <boost/asio/serial_port_base.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string>
#include <vector>

struct AsyncSerialImpl;

// An asynchronous serial port. All device work runs on an I/O thread of
// its own, started by open() and joined by close(). Received bytes go to a
// receive handler on that thread; writes are queued and sent in batches.
class AsyncSerial : private boost::noncopyable
{
public:
    AsyncSerial();
    AsyncSerial(const std::string &devname, unsigned int baud_rate,
                boost::asio::serial_port_base::parity opt_parity =
                    boost::asio::serial_port_base::parity(boost::asio::serial_port_base::parity::none),
                boost::asio::serial_port_base::character_size opt_csize =
                    boost::asio::serial_port_base::character_size(8),
                boost::asio::serial_port_base::flow_control opt_flow =
                    boost::asio::serial_port_base::flow_control(boost::asio::serial_port_base::flow_control::none),
                boost::asio::serial_port_base::stop_bits opt_stop =
                    boost::asio::serial_port_base::stop_bits(boost::asio::serial_port_base::stop_bits::one));
    virtual ~AsyncSerial() = 0;

    void open(const std::string &devname, unsigned int baud_rate,
              boost::asio::serial_port_base::parity opt_parity =
                  boost::asio::serial_port_base::parity(boost::asio::serial_port_base::parity::none),
              boost::asio::serial_port_base::character_size opt_csize =
                  boost::asio::serial_port_base::character_size(8),
              boost::asio::serial_port_base::flow_control opt_flow =
                  boost::asio::serial_port_base::flow_control(boost::asio::serial_port_base::flow_control::none),
              boost::asio::serial_port_base::stop_bits opt_stop =
                  boost::asio::serial_port_base::stop_bits(boost::asio::serial_port_base::stop_bits::one));

    bool isOpen() const;
    bool hasError() const;
    void close();

    void write(const char *data, size_t size);
    void write(const std::vector<char> &data);
    void write(const std::string &s);

    // Called from within the receive handler: no further read starts once
    // the handler has returned. Writes, close() and write errors are still
    // handled at once; with no read pending, a device lost meanwhile shows
    // at the next write or once reading resumes. A hold asked for once the
    // port has been shut (a call that close() overtook) is no hold at all.
    void holdReads();
    // Any thread: starts reading again, through the I/O thread. Every
    // opening starts out reading, whatever an earlier one held.
    void resumeReads();

protected:
    void setReceiveHandler(const boost::function<void(const char *, size_t)> &callback);
    void clearReceiveHandler();

private:
    void setError(bool e);
    void reportFailure();
    void startRead(unsigned generation);
    void onReadDone(unsigned generation, const boost::system::error_code &error, size_t bytesTransferred);
    void restartRead(unsigned generation);
    void startWrite();
    void sendQueuedBytes();
    void onWriteDone(const boost::system::error_code &error);
    void shutdownPort();
    void shutdownPortOf(unsigned generation);

    boost::shared_ptr<AsyncSerialImpl> pimpl;
};

// Test seams, never set by the program. When set, open() calls the first on
// the caller's thread once the I/O thread runs and before the port counts as
// open; close() calls the second on the caller's thread once it has asked
// the I/O thread to shut the port and before it waits for that thread.
extern boost::function<void()> asyncSerialOpeningHook;
extern boost::function<void()> asyncSerialClosingHook;

// The concrete port: its user installs and removes the receive handler.
class CallbackAsyncSerial : public AsyncSerial
{
public:
    CallbackAsyncSerial();
    CallbackAsyncSerial(const std::string &devname, unsigned int baud_rate,
                        boost::asio::serial_port_base::parity opt_parity =
                            boost::asio::serial_port_base::parity(boost::asio::serial_port_base::parity::none),
                        boost::asio::serial_port_base::character_size opt_csize =
                            boost::asio::serial_port_base::character_size(8),
                        boost::asio::serial_port_base::flow_control opt_flow =
                            boost::asio::serial_port_base::flow_control(boost::asio::serial_port_base::flow_control::none),
                        boost::asio::serial_port_base::stop_bits opt_stop =
                            boost::asio::serial_port_base::stop_bits(boost::asio::serial_port_base::stop_bits::one));
    ~CallbackAsyncSerial() override;

    void setHandler(const boost::function<void(const char *, size_t)> &callback);
    void clearHandler();
};

#endif
