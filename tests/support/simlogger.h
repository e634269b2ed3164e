#ifndef SIMLOGGER_H
#define SIMLOGGER_H

#include "pty.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A model of the GPS logger on the device side of a pseudo-terminal. The
// window opens portPath() as its serial port; a thread of the simulator
// reads what the window writes, cuts it into commands at "\n" and answers
// each one as the logger does. Like the real device it understands a
// command only at the line speed that the protocol requires for it; at any
// other speed the bytes are garbage to it, so it records the command as
// unanswered and stays silent.
//
//   "#ver\n"   at 4800    "#Ver:" version, then "#mem:" free/total
//   "#down\n"  at 4800    "#connect"
//   "#down\n"  at 115200  "#download" count, the data lines, "#downcomplete"
//   "#erase\n" at 4800    "#StartErase", after eraseTime "#erasecomplete";
//                         from then on the memory reads empty (free = total)
//   any other line at 115200 is a firmware line: "@lok" (or "@LReady"),
//                         "@lerror" when rejected, "@lcomplete" for the last
//
// Replies are queued and written by the same thread, so commands that the
// window sends during a long download are still read and recorded.
class SimLogger
{
public:
    static constexpr size_t never = std::numeric_limits<size_t>::max();

    struct Config
    {
        std::string version = "KV-100 1.0.3"; // text after "#Ver:"
        int freeKB = 1000;
        int totalKB = 4096;
        // Text after "#mem:"; empty = "<free>KB of <total>KB".
        std::string memText;

        bool silent = false;                          // answer nothing at all
        std::chrono::milliseconds replyDelay{0};      // before the first reply line
        std::string lineEnding = "\r\n";              // "\r\n" or "\n"
        bool splitReplies = false;                    // each reply line in three writes, 5 ms apart

        // Download: the data lines (without terminator) after "#download".
        std::vector<std::string> dataLines;
        std::string downloadCount;                    // hex after "#download"; empty = derived
        size_t silentAfterDataLines = never;          // stop after this many lines, no "#downcomplete"
        size_t bytesPerSecond = 0;                    // pace of the data lines; 0 = as fast as possible
        // A cable pulled out mid-stream: the data lines stop after this
        // many until release(), and the cable is pulled the moment the
        // unplugAfterDataLines-th line is out, the rest unsent.
        size_t holdAfterDataLines = never;
        size_t unplugAfterDataLines = never;

        std::chrono::milliseconds eraseTime{300};     // "#StartErase" to "#erasecomplete"

        bool firmwareReplyReady = false;              // "@LReady" in place of "@lok"
        size_t firmwareLineCount = 0;                 // the last line gets "@lcomplete"; 0 = none is last
        std::function<bool(const std::string &)> rejectFirmwareLine; // true = "@lerror"
        // A firmware file's last line may lack its "\n": bytes pending this
        // long at 115200 count as a line. 0 = wait for "\n".
        std::chrono::milliseconds partialLineTimeout{0};
        size_t unplugAtFirmwareLine = never;          // pull the cable as this line (from 1) arrives

        // Goes before the logger's own answer to any command: returning true
        // takes the command over, answered with `replies` alone (none: silence).
        std::function<bool(const std::string &command, unsigned speed, std::vector<std::string> &replies)>
            answerInstead;
    };

    struct Received
    {
        std::string bytes;                           // the command, "\n" included
        unsigned speed = 0;                          // line speed when it arrived
        bool answered = false;                       // false: wrong speed, unknown, or silent
        std::chrono::steady_clock::time_point at;    // when it arrived
    };

    SimLogger();
    explicit SimLogger(Config config);
    ~SimLogger();
    SimLogger(const SimLogger &) = delete;
    SimLogger &operator=(const SimLogger &) = delete;

    // The port name for the window (the pty's slave).
    const std::string &portPath() const { return pty_.slavePath(); }

    // Everything received so far, in order.
    std::vector<Received> received() const;
    // Only the commands whose bytes equal `command` ("#ver\n", ...).
    std::vector<Received> received(const std::string &command) const;
    // Waits until at least n commands were received in all.
    bool waitForReceived(size_t n, std::chrono::milliseconds timeout) const;
    // Everything the simulator has written so far.
    std::string sent() const;
    // How many writes that took (a torn reply takes one for each piece).
    size_t writes() const;
    // Waits until every queued reply has gone out, or been lost to a
    // closed port.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    // Sends the queued replies now, however long they were meant to wait.
    void sendQueuedNow();
    // Sends a line of its own, unasked, after whatever is queued.
    void send(const std::string &line);

    Config config() const;
    // Applies to the next command; replies already queued go out as queued.
    void setConfig(const Config &config);
    void update(const std::function<void(Config &)> &change);

    // Pulls the cable: the master side closes, the window's port fails.
    void unplug();
    // Sends the data lines held back by holdAfterDataLines; false if none
    // are held (yet).
    bool release();
    // Waits until the cable has been pulled, by unplug() or by
    // unplugAfterDataLines.
    bool waitForUnplugged(std::chrono::milliseconds timeout) const;

    PtyPair &pty() { return pty_; }

private:
    struct Outgoing
    {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
        std::function<void()> then; // runs (under the lock) once the bytes are out
    };

    void run();
    void handleInput(const std::string &bytes, std::chrono::steady_clock::time_point now);
    void handleCommand(const std::string &command, unsigned speed,
                       std::chrono::steady_clock::time_point now);
    bool answer(const std::string &command, unsigned speed,
                std::chrono::steady_clock::time_point now);
    // Queues the data lines from `from` on, then "#downcomplete", as far
    // as the configured stops allow.
    void queueDataLines(size_t from, std::chrono::steady_clock::time_point at, bool released);
    // Queues one reply line at `at`; returns the time after it.
    std::chrono::steady_clock::time_point reply(const std::string &line,
                                                std::chrono::steady_clock::time_point at,
                                                std::function<void()> then = {});
    void writeDue(std::chrono::steady_clock::time_point now);

    PtyPair pty_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Config config_;
    std::vector<Received> received_;
    std::string sent_;
    size_t writes_ = 0;
    std::deque<Outgoing> outgoing_;
    std::string pending_;
    std::chrono::steady_clock::time_point pendingSince_;
    size_t firmwareLines_ = 0;
    size_t heldFrom_ = never;
    bool stop_ = false;
    bool unplugRequested_ = false;
    bool unplugged_ = false;
    std::thread thread_;
};

#endif
