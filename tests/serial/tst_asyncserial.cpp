// AsyncSerial and CallbackAsyncSerial against real pseudo-terminals.
#include "asyncserial.h"
#include "closingseam.h"
#include "openingseam.h"
#include "pty.h"
#include "waituntil.h"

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

// Only a hung test waits this long; every wait ends as soon as its
// condition holds.
const auto patience = 30s;

// Records what the receive handler is given, and on which threads.
class Received
{
public:
    boost::function<void(const char *, size_t)> handler()
    {
        return [this](const char *data, size_t size) { add(data, size); };
    }
    // Records, then holds the port's reads back.
    boost::function<void(const char *, size_t)> holdingHandler(CallbackAsyncSerial &s)
    {
        return [this, &s](const char *data, size_t size) {
            add(data, size);
            s.holdReads();
        };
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

// True when no one holds the slave open any more.
bool slaveClosed(const PtyPair &pty)
{
    pollfd p{pty.masterFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

// Nothing but `marker` follows what the device has read so far: the link
// sends the marker after anything still queued.
void expectNothingMoreThan(CallbackAsyncSerial &s, PtyPair &pty, const std::string &marker = "|")
{
    s.write(marker);
    EXPECT_EQ(pty.readExactly(marker.size(), patience), marker);
}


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
    pty.keepOwnSlaveHandle(); // its queue is read while the link holds it
    Received r;
    // Waiting in the device before it opens: the first read takes the 512
    // bytes it has room for, and only the next read, which starts once the
    // first one's completion has run, takes the rest.
    const std::string lost(512, 'L'), rest(88, '-');
    ASSERT_TRUE(pty.write(lost + rest));
    ASSERT_TRUE(waitUntil([&] { return pty.slaveInputQueued() == int(lost.size() + rest.size()); }));
    CallbackAsyncSerial s(pty.slavePath(), 4800);
    ASSERT_TRUE(waitUntil([&] { return pty.slaveInputQueued() == 0; }));
    // The first read went to no handler; the second may reach this one.
    s.setHandler(r.handler());
    ASSERT_TRUE(pty.write("kept"));
    ASSERT_TRUE(waitUntil([&] {
        const std::string b = r.bytes();
        return b.size() >= 4 && b.compare(b.size() - 4, 4, "kept") == 0;
    }));
    EXPECT_TRUE(r.bytes() == "kept" || r.bytes() == rest + "kept") << r.bytes();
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
    expectNothingMoreThan(s, pty);
    EXPECT_FALSE(s.hasError());
}

TEST(AsyncSerial, ZeroByteWriteSendsNothingAndSetsNoError)
{
    PtyPair pty;
    CallbackAsyncSerial s(pty.slavePath(), 4800);
    s.write("", 0);
    s.write(std::string());
    EXPECT_FALSE(s.hasError());
    expectNothingMoreThan(s, pty, "z");
    EXPECT_FALSE(s.hasError());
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

// How the device went, and what the caller does next.
struct Failure
{
    bool duringOpen; // lost between the I/O thread's start and the port counting as open
    bool closeFirst; // close, then open; or open straight on the failed port
};

class AfterFailure : public ::testing::TestWithParam<Failure>
{
};

// A port whose device failed is open and failed, however early the device
// went. close() closes it and says so, and open() on it fails the same way
// and opens nothing; either way the next open of a working device works.
// The shutdown that close posts after an I/O error has no thread to run it;
// it must not close the device of the next opening either.
TEST_P(AfterFailure, PortFailsThenTheNextOpenWorks)
{
    Received r;
    CallbackAsyncSerial s;
    s.setHandler(r.handler());
    PtyPair pty;
    {
        PtyPair gone;
        if (GetParam().duringOpen) {
            LoseDeviceWhileOpening seam(gone);
            s.open(gone.slavePath(), 4800);
            ASSERT_TRUE(seam.ioThreadEnded);
        } else {
            s.open(gone.slavePath(), 4800);
            ASSERT_FALSE(s.hasError());
            gone.closeMaster();
            ASSERT_TRUE(waitUntil([&] { return s.hasError(); }));
        }
        EXPECT_TRUE(s.isOpen());
        EXPECT_TRUE(s.hasError());

        try {
            if (GetParam().closeFirst)
                s.close();
            else
                s.open(pty.slavePath(), 4800);
            ADD_FAILURE() << "leaving a failed port must throw";
        } catch (const boost::system::system_error &e) {
            EXPECT_EQ(e.code().value(), 0);
            EXPECT_NE(std::string(e.what()).find("Error while closing the device"), std::string::npos);
        }
        EXPECT_FALSE(s.isOpen());
        EXPECT_TRUE(s.hasError());
    }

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

INSTANTIATE_TEST_SUITE_P(Failures, AfterFailure,
                         ::testing::Values(Failure{false, true}, Failure{false, false},
                                           Failure{true, true}, Failure{true, false}),
                         [](const ::testing::TestParamInfo<Failure> &info) {
                             return std::string(info.param.duringOpen ? "LostWhileOpening" : "UnpluggedWhileOpen")
                                 + (info.param.closeFirst ? "ThenClose" : "ThenOpen");
                         });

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
    expectNothingMoreThan(s, pty);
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

    EXPECT_TRUE(slaveClosed(first)); // nothing can reach it any more
    s.write(std::string("to second"));
    EXPECT_EQ(second.readExactly(9, patience), "to second");
    ASSERT_TRUE(second.write("from second"));
    ASSERT_TRUE(r.waitForBytes(11));
    EXPECT_EQ(r.bytes(), "from second");

    EXPECT_NO_THROW(s.close());
    EXPECT_NO_THROW(s.close());
    EXPECT_FALSE(s.isOpen());
}

// Holding reads back stops only reading: a write goes out, close returns,
// and the next opening reads again.
TEST(AsyncSerial, HeldReadsLetWritesAndCloseThrough)
{
    PtyPair pty;
    pty.keepOwnSlaveHandle(); // its queue is read while the link holds it
    Received r;
    CallbackAsyncSerial s(pty.slavePath(), 115200);
    s.setHandler(r.holdingHandler(s));
    ASSERT_TRUE(pty.write("first"));
    ASSERT_TRUE(r.waitForBytes(1));
    ASSERT_TRUE(pty.write("second"));
    // The write runs on the I/O thread after the handler call that held
    // reads back: once it is out, no read has started since that call.
    s.write(std::string("out"));
    EXPECT_EQ(pty.readExactly(3, patience), "out");
    EXPECT_EQ(r.calls(), 1u);
    // All the rest waits in the device, so the next read takes it at once.
    ASSERT_TRUE(waitUntil([&] { return pty.slaveInputQueued() == int(11 - r.bytes().size()); }));

    s.resumeReads(); // from this thread, as the owner does
    ASSERT_TRUE(r.waitForBytes(11));
    EXPECT_EQ(r.bytes(), "firstsecond");
    // Held again by the call that took "second": close returns all the same.
    EXPECT_NO_THROW(s.close());
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(s.hasError());

    // A restart asked for while closed is the closed opening's; the next
    // opening reads from its start, hold or no hold before.
    s.resumeReads();
    s.setHandler(r.handler());
    s.open(pty.slavePath(), 115200);
    ASSERT_TRUE(pty.write("third"));
    ASSERT_TRUE(r.waitForBytes(16));
    EXPECT_EQ(r.bytes(), "firstsecondthird");
    ASSERT_TRUE(pty.write("fourth"));
    ASSERT_TRUE(r.waitForBytes(22));
    EXPECT_NO_THROW(s.close());
}

// A read that completes at once, while close() is shutting the port, runs
// its handler after the shutdown. A hold asked for then must not keep the
// I/O thread alive: close() returns, and the next opening works both ways.
TEST(AsyncSerial, HoldAskedForAfterCloseShutThePortLetsCloseReturn)
{
    PtyPair pty;
    pty.keepOwnSlaveHandle(); // its queue is read while the link holds it
    // Waiting before the open: the first read fills its 512 bytes, and the
    // next one, started as the first call returns, completes from the rest
    // without waiting for the device.
    const std::string first(512, 'a'), second(88, 'b');
    ASSERT_TRUE(pty.write(first + second));
    ASSERT_TRUE(waitUntil([&] { return pty.slaveInputQueued() == int(first.size() + second.size()); }));

    Received r;
    Gate gate;
    CallbackAsyncSerial s;
    s.setHandler([&](const char *data, size_t size) {
        r.add(data, size);
        if (r.calls() == 1)
            gate.pass(); // without holding, until close() has posted its shutdown
        else if (r.calls() == 2)
            s.holdReads();
    });
    s.open(pty.slavePath(), 115200);
    ASSERT_TRUE(gate.waitUntilReached());
    {
        AtClosingSeam seam([&] { gate.open(); });
        EXPECT_NO_THROW(s.close());
    }
    EXPECT_FALSE(s.isOpen());
    // The second call did come, behind the shutdown, and held.
    EXPECT_EQ(r.bytes(), first + second);
    EXPECT_EQ(r.calls(), 2u);

    PtyPair other;
    s.open(other.slavePath(), 115200);
    EXPECT_FALSE(s.hasError());
    s.write(std::string("out"));
    EXPECT_EQ(other.readExactly(3, patience), "out");
    ASSERT_TRUE(other.write("in"));
    ASSERT_TRUE(r.waitForBytes(first.size() + second.size() + 2));
    EXPECT_EQ(r.bytes(), first + second + "in");
    EXPECT_NO_THROW(s.close());
}

// No read is pending while reads are held back; a device lost meanwhile
// shows at the next write.
TEST(AsyncSerial, DeviceLostWhileReadsAreHeldShowsAtTheNextWrite)
{
    PtyPair pty;
    Received r;
    CallbackAsyncSerial s(pty.slavePath(), 4800);
    s.setHandler(r.holdingHandler(s));
    ASSERT_TRUE(pty.write("x"));
    ASSERT_TRUE(r.waitForBytes(1));
    pty.closeMaster();
    s.write(std::string("y"));
    ASSERT_TRUE(waitUntil([&] { return s.hasError(); }));
    EXPECT_TRUE(s.isOpen());
    EXPECT_THROW(s.close(), boost::system::system_error);
    EXPECT_FALSE(s.isOpen());
}

// clearHandler must wait for a handler call in progress: once it (or close)
// has returned, no handler code runs any more.
TEST(AsyncSerial, ClearHandlerWaitsForTheCallInProgress)
{
    PtyPair pty;
    pty.keepOwnSlaveHandle(); // its queue is read while the link holds it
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

// While one link holds the port, no other gets it: neither another program
// (the terminal is exclusive) nor another copy of this one, even as root
// (the lock). The refused open leaves the holder's line as it was.
TEST(AsyncSerial, SecondOpenOfAHeldPortFailsAndLeavesTheHolderAlone)
{
    PtyPair pty;
    Received r;
    CallbackAsyncSerial holder(pty.slavePath(), 115200);
    holder.setHandler(r.handler());
    EXPECT_TRUE(pty.exclusive());

    CallbackAsyncSerial second;
    EXPECT_THROW(second.open(pty.slavePath(), 4800), boost::system::system_error);
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(second.hasError());
    EXPECT_EQ(pty.speed(), 115200u);
    EXPECT_TRUE(pty.exclusive());

    ASSERT_TRUE(pty.write("every byte"));
    ASSERT_TRUE(r.waitForBytes(10));
    EXPECT_EQ(r.bytes(), "every byte");
    holder.write(std::string("back"));
    EXPECT_EQ(pty.readExactly(4, patience), "back");

    // Once the holder lets go, the other gets the port, and holds it alone.
    holder.close();
    EXPECT_FALSE(pty.exclusive());
    ASSERT_NO_THROW(second.open(pty.slavePath(), 4800));
    EXPECT_TRUE(pty.exclusive());
    EXPECT_THROW(holder.open(pty.slavePath(), 4800), boost::system::system_error);
    second.close();
}

enum class LetGo { Close, CloseCancellingAWrite, RefusedSetting, Destroyed };

class LettingGo : public ::testing::TestWithParam<LetGo>
{
};

// However a link lets go of the port, it gives up the lock and exclusive
// use with it: another link opens the port, and so does the link itself.
TEST_P(LettingGo, FreesThePortForTheNextOpen)
{
    PtyPair pty;
    auto s = std::make_unique<CallbackAsyncSerial>();
    switch (GetParam()) {
    case LetGo::Close:
        s->open(pty.slavePath(), 4800);
        EXPECT_NO_THROW(s->close());
        break;
    case LetGo::CloseCancellingAWrite:
        s->open(pty.slavePath(), 4800);
        s->write(std::string(1024 * 1024, 'x')); // the device reads nothing
        EXPECT_THROW(s->close(), boost::system::system_error);
        pty.read(patience); // what got out before the close
        break;
    case LetGo::RefusedSetting:
        EXPECT_THROW(s->open(pty.slavePath(), 12345), boost::system::system_error); // no such speed
        break;
    case LetGo::Destroyed:
        s->open(pty.slavePath(), 4800);
        s.reset();
        break;
    }
    EXPECT_FALSE(pty.exclusive());

    {
        CallbackAsyncSerial other;
        ASSERT_NO_THROW(other.open(pty.slavePath(), 4800));
        other.write(std::string("other\n"));
        EXPECT_EQ(pty.readExactly(6, patience), "other\n");
        other.close();
    }
    if (s) {
        ASSERT_NO_THROW(s->open(pty.slavePath(), 115200));
        EXPECT_TRUE(pty.exclusive());
        s->write(std::string("again\n"));
        EXPECT_EQ(pty.readExactly(6, patience), "again\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LettingGo,
                         ::testing::Values(LetGo::Close, LetGo::CloseCancellingAWrite, LetGo::RefusedSetting,
                                           LetGo::Destroyed),
                         [](const ::testing::TestParamInfo<LetGo> &info) {
                             switch (info.param) {
                             case LetGo::Close: return "Close";
                             case LetGo::CloseCancellingAWrite: return "CloseCancellingAWrite";
                             case LetGo::RefusedSetting: return "RefusedSetting";
                             case LetGo::Destroyed: return "Destroyed";
                             }
                             return "Unknown";
                         });
