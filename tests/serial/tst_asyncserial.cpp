// AsyncSerial and CallbackAsyncSerial against real pseudo-terminals.
#include "asyncserial.h"
#include "pty.h"

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

const auto patience = 10s; // generous: the machine may be loaded

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = patience)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Records what the receive handler is given, and on which threads.
class Received
{
public:
    boost::function<void(const char *, size_t)> handler()
    {
        return [this](const char *data, size_t size) { add(data, size); };
    }
    void add(const char *data, size_t size)
    {
        std::lock_guard<std::mutex> l(m);
        text.append(data, size);
        sizes.push_back(size);
        threads.insert(std::this_thread::get_id());
        cv.notify_all();
    }
    bool waitForBytes(size_t n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, patience, [&] { return text.size() >= n; });
    }
    std::string bytes()
    {
        std::lock_guard<std::mutex> l(m);
        return text;
    }
    std::vector<size_t> callSizes()
    {
        std::lock_guard<std::mutex> l(m);
        return sizes;
    }
    std::set<std::thread::id> callThreads()
    {
        std::lock_guard<std::mutex> l(m);
        return threads;
    }
    size_t calls()
    {
        std::lock_guard<std::mutex> l(m);
        return sizes.size();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::string text;
    std::vector<size_t> sizes;
    std::set<std::thread::id> threads;
};


} // namespace

TEST(AsyncSerial, NewObjectIsClosedWithoutError)
{
    CallbackAsyncSerial s;
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(s.hasError());
    EXPECT_NO_THROW(s.close());
    EXPECT_FALSE(s.hasError());
}

TEST(AsyncSerial, OpenOfMissingDeviceThrowsAndSetsError)
{
    CallbackAsyncSerial s;
    EXPECT_THROW(s.open("/dev/korvane-no-such-device", 4800), boost::system::system_error);
    EXPECT_FALSE(s.isOpen());
    EXPECT_TRUE(s.hasError());
    EXPECT_NO_THROW(s.close());

    EXPECT_THROW(CallbackAsyncSerial("/dev/korvane-no-such-device", 4800), boost::system::system_error);
}

class LineSettings : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(LineSettings, AppliedToTheDevice)
{
    PtyPair pty;
    CallbackAsyncSerial s(pty.slavePath(), GetParam());
    EXPECT_TRUE(s.isOpen());
    EXPECT_FALSE(s.hasError());

    const termios t = pty.attributes();
    EXPECT_EQ(pty.speed(), GetParam());
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LineSettings, ::testing::Values(4800u, 115200u));

TEST(AsyncSerial, ThousandBytesArriveInReadsOfAtMost512InOrderOnTheIoThread)
{
    PtyPair pty;
    Received r;
    CallbackAsyncSerial s;
    s.open(pty.slavePath(), 115200);
    s.setHandler(r.handler()); // after open: still gets every later read

    std::string sent;
    for (int i = 0; i < 1000; ++i)
        sent += char(i * 7 % 256); // every value, zero included
    ASSERT_TRUE(pty.write(sent));
    ASSERT_TRUE(r.waitForBytes(sent.size()));

    EXPECT_EQ(r.bytes(), sent);
    const auto sizes = r.callSizes();
    EXPECT_GE(sizes.size(), 2u);
    for (size_t n : sizes)
        EXPECT_LE(n, 512u);
    const auto threads = r.callThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    s.close();
    EXPECT_FALSE(s.hasError());
}

TEST(AsyncSerial, BytesWithoutHandlerAreDroppedAndReadingGoesOn)
{
    PtyPair pty;
    Received r;
    CallbackAsyncSerial s(pty.slavePath(), 4800);
    ASSERT_TRUE(pty.write("lost"));
    // The pending read takes the bytes with no handler installed.
    ASSERT_TRUE(waitUntil([&] { return pty.slaveInputQueued() == 0; }));
    std::this_thread::sleep_for(100ms); // let that read's completion finish
    s.setHandler(r.handler());
    ASSERT_TRUE(pty.write("kept"));
    ASSERT_TRUE(r.waitForBytes(4));
    EXPECT_EQ(r.bytes(), "kept");
}

TEST(AsyncSerial, WritesQueuedDuringAWriteGoOutTogetherInCallOrder)
{
    PtyPair pty;
    CallbackAsyncSerial s(pty.slavePath(), 115200);
    // Far more than the pseudo-terminal buffers: this write stays in flight
    // until the test reads.
    const std::string big(256 * 1024, 'x');
    s.write(big);
    s.write(std::string("A"));
    s.write(std::vector<char>{'B', 'b'});
    s.write("C", 1);

    const std::string expected = big + "ABbC";
    EXPECT_EQ(pty.readExactly(expected.size(), patience), expected);
    EXPECT_EQ(pty.read(100ms), "");
    EXPECT_FALSE(s.hasError());
}

TEST(AsyncSerial, ZeroByteWriteSendsNothingAndSetsNoError)
{
    PtyPair pty;
    CallbackAsyncSerial s(pty.slavePath(), 4800);
    s.write("", 0);
    s.write(std::string());
    EXPECT_EQ(pty.read(200ms), "");
    EXPECT_FALSE(s.hasError());
    s.write(std::string("z"));
    EXPECT_EQ(pty.readExactly(1, patience), "z");
    EXPECT_NO_THROW(s.close());
}

TEST(AsyncSerial, WriteBeforeOpenIsSentAfterTheNextOpen)
{
    PtyPair pty;
    CallbackAsyncSerial s;
    s.write(std::string("early\n"));
    EXPECT_FALSE(s.hasError());
    s.open(pty.slavePath(), 4800);
    EXPECT_EQ(pty.readExactly(6, patience), "early\n");

    s.close();
    s.write(std::string("between"));
    PtyPair other;
    s.open(other.slavePath(), 4800);
    EXPECT_EQ(other.readExactly(7, patience), "between");
}

TEST(AsyncSerial, UnplugSetsErrorKeepsOpenFlagAndCloseThrows)
{
    PtyPair pty;
    Received r;
    CallbackAsyncSerial s(pty.slavePath(), 4800);
    s.setHandler(r.handler());
    ASSERT_TRUE(pty.write("hi"));
    ASSERT_TRUE(r.waitForBytes(2));

    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return s.hasError(); }));
    EXPECT_TRUE(s.isOpen());
    const size_t calls = r.calls();

    try {
        s.close();
        ADD_FAILURE() << "close after an I/O error must throw";
    } catch (const boost::system::system_error &e) {
        EXPECT_EQ(e.code().value(), 0);
        EXPECT_EQ(e.code().category(), boost::system::system_category());
        EXPECT_NE(std::string(e.what()).find("Error while closing the device"), std::string::npos);
    }
    EXPECT_FALSE(s.isOpen());
    EXPECT_TRUE(s.hasError());
    EXPECT_EQ(r.calls(), calls);
    EXPECT_NO_THROW(s.close()); // already closed: nothing
}

// The shutdown that close posts after an I/O error has no thread to run it;
// it must not close the device of the next opening.
TEST(AsyncSerial, ReopenAfterUnplugGivesAWorkingPort)
{
    Received r;
    CallbackAsyncSerial s;
    s.setHandler(r.handler());
    {
        PtyPair gone;
        s.open(gone.slavePath(), 4800);
        gone.closeMaster();
        ASSERT_TRUE(waitUntil([&] { return s.hasError(); }));
        EXPECT_THROW(s.close(), boost::system::system_error);
    }

    PtyPair pty;
    s.open(pty.slavePath(), 4800);
    EXPECT_TRUE(s.isOpen());
    EXPECT_FALSE(s.hasError());
    s.write(std::string("#ver\n"));
    EXPECT_EQ(pty.readExactly(5, patience), "#ver\n");
    ASSERT_TRUE(pty.write("#Ver:1\n"));
    ASSERT_TRUE(r.waitForBytes(7));
    EXPECT_EQ(r.bytes(), "#Ver:1\n");
    EXPECT_FALSE(s.hasError());
    EXPECT_NO_THROW(s.close());
}

// A write cancelled by close leaves no batch behind that would block every
// later write.
TEST(AsyncSerial, CloseCancelsWriteInFlightAndWritesWorkAfterReopen)
{
    CallbackAsyncSerial s;
    {
        PtyPair stuck;
        s.open(stuck.slavePath(), 4800);
        s.write(std::string(1024 * 1024, 'x')); // the device reads nothing
        s.write(std::string("queued behind"));
        EXPECT_THROW(s.close(), boost::system::system_error);
        EXPECT_FALSE(s.isOpen());
        EXPECT_TRUE(s.hasError());
    }

    PtyPair pty;
    s.open(pty.slavePath(), 4800);
    EXPECT_FALSE(s.hasError());
    s.write(std::string("after\n"));
    EXPECT_EQ(pty.readExactly(6, patience), "after\n");
    EXPECT_EQ(pty.read(100ms), "");
    EXPECT_NO_THROW(s.close());
}

// A refused setting must not leave the device open: the next open would
// find the port "already open".
TEST(AsyncSerial, FailedOpenClosesTheDevice)
{
    PtyPair pty;
    CallbackAsyncSerial s;
    EXPECT_THROW(s.open(pty.slavePath(), 12345), boost::system::system_error); // no such speed
    EXPECT_FALSE(s.isOpen());
    EXPECT_TRUE(s.hasError());

    // No slave handle is left: the master sees a hang-up.
    pollfd p{pty.masterFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 0), 1);
    EXPECT_TRUE(p.revents & POLLHUP);

    Received r;
    s.setHandler(r.handler());
    ASSERT_NO_THROW(s.open(pty.slavePath(), 4800));
    EXPECT_TRUE(s.isOpen());
    EXPECT_FALSE(s.hasError());
    EXPECT_EQ(pty.speed(), 4800u);
    ASSERT_TRUE(pty.write("ok"));
    ASSERT_TRUE(r.waitForBytes(2));
    s.write(std::string("back"));
    EXPECT_EQ(pty.readExactly(4, patience), "back");
}

TEST(AsyncSerial, OpenOnAnOpenPortMovesToTheNewDevice)
{
    PtyPair first, second;
    Received r;
    CallbackAsyncSerial s(first.slavePath(), 4800);
    s.setHandler(r.handler());
    s.open(second.slavePath(), 115200);
    EXPECT_TRUE(s.isOpen());
    EXPECT_FALSE(s.hasError());
    EXPECT_EQ(second.speed(), 115200u);

    s.write(std::string("to second"));
    EXPECT_EQ(second.readExactly(9, patience), "to second");
    EXPECT_EQ(first.read(100ms), "");
    ASSERT_TRUE(second.write("from second"));
    ASSERT_TRUE(r.waitForBytes(11));
    EXPECT_EQ(r.bytes(), "from second");

    EXPECT_NO_THROW(s.close());
    EXPECT_NO_THROW(s.close());
    EXPECT_FALSE(s.isOpen());
}

// clearHandler must wait for a handler call in progress: once it (or close)
// has returned, no handler code runs any more.
TEST(AsyncSerial, ClearHandlerWaitsForTheCallInProgress)
{
    PtyPair pty;
    std::atomic<bool> inCall{false};
    std::atomic<int> calls{0};
    CallbackAsyncSerial s(pty.slavePath(), 4800);
    s.setHandler([&](const char *, size_t) {
        inCall = true;
        ++calls;
        std::this_thread::sleep_for(300ms); // keeps the call running
        inCall = false;
    });
    ASSERT_TRUE(pty.write("x"));
    ASSERT_TRUE(waitUntil([&] { return inCall.load(); }));
    s.clearHandler();
    EXPECT_FALSE(inCall);

    const int before = calls;
    ASSERT_TRUE(pty.write("y"));
    ASSERT_TRUE(waitUntil([&] { return pty.slaveInputQueued() == 0; }));
    s.close();
    EXPECT_EQ(calls, before);
}

TEST(AsyncSerial, DestroyingAnOpenPortThrowsNothing)
{
    PtyPair pty;
    Received r;
    EXPECT_NO_THROW({
        CallbackAsyncSerial s(pty.slavePath(), 4800);
        s.setHandler(r.handler());
        s.write(std::string("bye"));
        EXPECT_EQ(pty.readExactly(3, patience), "bye");
    });

    // Even when the close inside the destructor fails.
    PtyPair gone;
    EXPECT_NO_THROW({
        CallbackAsyncSerial s(gone.slavePath(), 4800);
        s.setHandler(r.handler());
        gone.closeMaster();
        ASSERT_TRUE(waitUntil([&] { return s.hasError(); }));
    });
}
