// The simulated logger itself, driven from a plain slave fd: the window
// tests rely on it refusing commands at the wrong speed and on its framing.
#include "simlogger.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The window's end of the line: a raw slave at a given speed.
class Port
{
public:
    // Opens the slave without blocking, so `readUntil` can poll with a deadline, and without
    // making it the controlling terminal. It then sets the same input and output speed, which the
    // logger reads back as the line's speed.
    Port(const std::string &path, speed_t speed)
    {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode turns off echo and newline translation, so "#ver\n" reaches the logger byte for
        // byte and replies come back exactly as sent.
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd, TCSANOW, &t);
    }
    ~Port() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // On a short write, `ASSERT_EQ` only returns from this helper and fails the test; the caller
    // goes on.
    void write(const std::string &s) { ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size())); }

    // Reads until `text` has arrived or the time is up; returns all read.
    std::string readUntil(const std::string &text, std::chrono::milliseconds timeout)
    {
        // `in` keeps everything read across calls, so a later call returns the earlier text too.
        // For example, after `readUntil("#Ver")`, `readUntil("8KB\n")` returns both reply lines.
        const auto deadline = Clock::now() + timeout;
        while (in.find(text) == std::string::npos && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // The 10 ms poll bounds how late the deadline is noticed. A timeout or poll error just
            // loops back to the deadline check.
            if (::poll(&p, 1, 10) <= 0)
                continue;
            // A hang-up means the logger side closed, as after `unplug()`; `failed` records it and
            // reading stops.
            if (p.revents & (POLLHUP | POLLERR)) {
                failed = true; // the other end went away
                break;
            }
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                in.append(buf, size_t(n));
            } else if (n < 0 && errno != EAGAIN) {
                failed = true;
                break;
            }
        }
        return in;
    }

    int fd = -1;
    std::string in;
    bool failed = false;
};

} // namespace

TEST(SimLogger, AnswersVersionAndMemoryAt4800)
{
    SimLogger::Config c;
    c.version = " 2.1b ";
    c.freeKB = 1234;
    c.totalKB = 4096;
    SimLogger sim(c);
    Port port(sim.portPath(), B4800);
    port.write("#ver\n");
    // The version is inserted untouched, spaces included, after "#Ver:". The memory line is
    // "#mem:" + free + "KB of " + total + "KB", both ending "\r\n".
    EXPECT_EQ(port.readUntil("KB\r\n", 2s), "#Ver: 2.1b \r\n#mem:1234KB of 4096KB\r\n");
    ASSERT_TRUE(sim.waitForReceived(1, 1s));
    const auto r = sim.received();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes, "#ver\n");
    // The speed is recorded as a baud number, not as the termios constant.
    EXPECT_EQ(r[0].speed, 4800u);
    EXPECT_TRUE(r[0].answered);
}

struct WrongSpeed
{
    const char *command;
    speed_t speed;
};

class SimLoggerWrongSpeed : public ::testing::TestWithParam<WrongSpeed>
{
};

// Each case must be recorded with the speed the port used, yet get no reply within 300 ms.
TEST_P(SimLoggerWrongSpeed, RecordsButDoesNotAnswer)
{
    SimLogger sim;
    Port port(sim.portPath(), GetParam().speed);
    port.write(GetParam().command);
    ASSERT_TRUE(sim.waitForReceived(1, 1s));
    EXPECT_EQ(port.readUntil("\n", 300ms), "");
    const auto r = sim.received();
    EXPECT_EQ(r[0].bytes, GetParam().command);
    EXPECT_EQ(r[0].speed, baudFromSpeed(GetParam().speed));
    EXPECT_FALSE(r[0].answered);
}

// "#ver" is only answered at 4800, and "#erase" and "#down" are refused at the speeds given. A
// command ending "\r\n" is refused even at 4800, and unknown text is never answered.
INSTANTIATE_TEST_SUITE_P(Commands, SimLoggerWrongSpeed,
                         ::testing::Values(WrongSpeed{"#ver\n", B115200}, WrongSpeed{"#ver\n", B9600},
                                           WrongSpeed{"#erase\n", B115200}, WrongSpeed{"#down\n", B9600},
                                           WrongSpeed{"#ver\r\n", B4800}, WrongSpeed{"hello\n", B4800}));

TEST(SimLogger, SilentRecordsUnanswered)
{
    SimLogger::Config c;
    c.silent = true;
    SimLogger sim(c);
    Port port(sim.portPath(), B4800);
    port.write("#ver\n");
    ASSERT_TRUE(sim.waitForReceived(1, 1s));
    EXPECT_EQ(port.readUntil("\n", 300ms), "");
    EXPECT_FALSE(sim.received()[0].answered);
}

TEST(SimLogger, DelayedSplitRepliesWithLineFeedOnly)
{
    SimLogger::Config c;
    c.replyDelay = 300ms;
    c.splitReplies = true;
    c.lineEnding = "\n";
    c.memText = "5KB 0 8KB";
    SimLogger sim(c);
    Port port(sim.portPath(), B4800);
    const auto start = Clock::now();
    port.write("#ver\n");
    port.readUntil("#Ver", 10s);
    // The clock starts before the write, so the elapsed time covers the 300 ms reply delay, with a
    // 10 ms margin.
    EXPECT_GE(Clock::now() - start, 290ms);
    // `lineEnding` replaces "\r\n" and `memText` replaces the whole "free KB of total KB" text.
    EXPECT_EQ(port.readUntil("8KB\n", 10s), "#Ver:KV-100 1.0.3\n#mem:5KB 0 8KB\n");
    // Each line in three pieces, each written on its own. (How many reads
    // the port takes to get them depends on how soon its thread wakes.)
    EXPECT_EQ(sim.writes(), 6u);
}

// At 4800, "#down" only gets "#connect"; the data itself comes after reopening at 115200.
TEST(SimLogger, DownloadConversationAcrossSpeeds)
{
    SimLogger::Config c;
    c.dataLines = {"$GPRMC,a", "", "$GPGGA,b"};
    SimLogger sim(c);
    {
        Port port(sim.portPath(), B4800);
        port.write("#down\n");
        EXPECT_EQ(port.readUntil("\n", 2s), "#connect\r\n");
    }
    Port port(sim.portPath(), B115200);
    port.write("#down\n");
    // 3 lines of 10, 2 and 10 bytes: one block of 255.
    EXPECT_EQ(port.readUntil("#downcomplete\r\n", 2s),
              "#download1\r\n$GPRMC,a\r\n\r\n$GPGGA,b\r\n#downcomplete\r\n");
    // Only the receptions whose bytes equal "#down\n" are returned, one per speed.
    const auto r = sim.received("#down\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].speed, 4800u);
    EXPECT_EQ(r[1].speed, 115200u);
}

TEST(SimLogger, DownloadPacedAndGoingSilent)
{
    SimLogger::Config c;
    for (int i = 0; i < 10; ++i)
        c.dataLines.push_back("$GPGGA,0123456789012345678901234567"); // 35 + 2 bytes
    // Each line is 35 characters plus "\r\n", 37 bytes, so 740 bytes a second is 20 lines.
    // `downloadCount` replaces the block count after "#download".
    c.bytesPerSecond = 740; // 20 lines a second
    c.silentAfterDataLines = 6;
    c.downloadCount = "zz";
    SimLogger sim(c);
    Port port(sim.portPath(), B115200);
    port.write("#down\n");
    // Once the logger has sent all it will, the port holds the count and
    // six lines, and no "#downcomplete".
    ASSERT_TRUE(sim.waitForReceived(1, 10s));
    // Waiting until the logger is idle makes sure nothing more can arrive before `sent()` is
    // compared.
    ASSERT_TRUE(sim.waitUntilIdle(30s));
    std::string expected = "#downloadzz\r\n";
    for (int i = 0; i < 6; ++i)
        expected += c.dataLines[size_t(i)] + "\r\n";
    EXPECT_EQ(port.readUntil(expected, 10s), expected);
    EXPECT_EQ(sim.sent(), expected);
}

TEST(SimLogger, PacingSpreadsTheData)
{
    SimLogger::Config c;
    for (int i = 0; i < 10; ++i)
        c.dataLines.push_back("$GPGGA,0123456789012345678901234567");
    // 10 lines of 37 bytes are 370 bytes, which take 0.5 s at 740 bytes a second; the check allows
    // 50 ms less.
    c.bytesPerSecond = 740; // 10 lines take 0.5 s
    SimLogger sim(c);
    Port port(sim.portPath(), B115200);
    const auto start = Clock::now();
    port.write("#down\n");
    EXPECT_NE(port.readUntil("#downcomplete", 30s).find("#downcomplete"), std::string::npos);
    EXPECT_GE(Clock::now() - start, 450ms);
}

TEST(SimLogger, EraseEmptiesTheMemory)
{
    SimLogger::Config c;
    c.eraseTime = 200ms;
    c.freeKB = 10;
    c.totalKB = 4096;
    SimLogger sim(c);
    Port port(sim.portPath(), B4800);
    const auto start = Clock::now();
    port.write("#erase\n");
    EXPECT_EQ(port.readUntil("#StartErase\r\n", 10s), "#StartErase\r\n");
    // `in` still holds "#StartErase\r\n" from the previous call.
    EXPECT_EQ(port.readUntil("#erasecomplete\r\n", 10s), "#StartErase\r\n#erasecomplete\r\n");
    EXPECT_GE(Clock::now() - start, 200ms); // the erase time, from the command on
    // Clearing `in` keeps the "KB\r\n" search to the new reply.
    port.in.clear();
    port.write("#ver\n");
    // After the erase, free memory equals total: 4096 of 4096.
    EXPECT_NE(port.readUntil("KB\r\n", 2s).find("#mem:4096KB of 4096KB\r\n"), std::string::npos);
}

TEST(SimLogger, FirmwareReplies)
{
    SimLogger::Config c;
    c.firmwareLineCount = 3;
    c.rejectFirmwareLine = [](const std::string &line) { return line == "bad\n"; };
    SimLogger sim(c);
    Port port(sim.portPath(), B115200);
    port.write("one\n");
    EXPECT_EQ(port.readUntil("\n", 1s), "@lok\r\n");
    port.in.clear();
    port.write("bad\n"); // also starts the count again
    EXPECT_EQ(port.readUntil("\n", 1s), "@lerror\r\n");
    port.in.clear();
    sim.update([](SimLogger::Config &c) { c.firmwareReplyReady = true; });
    port.write("a\nb\nc\n");
    EXPECT_EQ(port.readUntil("@lcomplete\r\n", 1s), "@LReady\r\n@LReady\r\n@lcomplete\r\n");
    // Firmware is only taken at 115200.
    port.close();
    Port slow(sim.portPath(), B4800);
    slow.write("one\n");
    // Six receptions: "one", "bad", the three lines and the slow "one".
    ASSERT_TRUE(sim.waitForReceived(6, 1s));
    EXPECT_FALSE(sim.received().back().answered);
}

TEST(SimLogger, PartialLastFirmwareLine)
{
    SimLogger::Config c;
    // A trailing piece without "\n" is taken as a line once it has waited 100 ms, and is recorded
    // without a newline.
    c.partialLineTimeout = 100ms;
    SimLogger sim(c);
    Port port(sim.portPath(), B115200);
    port.write("tail");
    EXPECT_EQ(port.readUntil("\n", 10s), "@lok\r\n");
    EXPECT_EQ(sim.received().at(0).bytes, "tail");
}

TEST(SimLogger, RepliesToAClosedPortAreLost)
{
    SimLogger::Config c;
    c.replyDelay = 200ms;
    SimLogger sim(c);
    {
        Port port(sim.portPath(), B4800);
        port.write("#ver\n");
        ASSERT_TRUE(sim.waitForReceived(1, 1s));
    }
    // The replies fall due with no port open.
    ASSERT_TRUE(sim.waitUntilIdle(30s));
    // Replies that fall due while no port is open are dropped, not counted as sent.
    EXPECT_EQ(sim.sent(), "");
    Port port(sim.portPath(), B4800);
    // The dropped replies are not kept for the next opening either.
    EXPECT_EQ(port.readUntil("\n", 300ms), "");
}

TEST(SimLogger, UnplugFailsThePort)
{
    SimLogger sim;
    Port port(sim.portPath(), B4800);
    // Unplugging closes the logger's side, so the port's next poll sees a hang-up and sets
    // `failed`.
    sim.unplug();
    EXPECT_FALSE(sim.pty().isOpen());
    port.readUntil("\n", 500ms);
    EXPECT_TRUE(port.failed);
}
