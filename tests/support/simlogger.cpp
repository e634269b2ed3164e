/*
 * Plays a logger device on the master side of a pseudo-terminal, from a thread started in the
 * constructor. run() reads what the window sends, handleInput() cuts it into commands ending in
 * "\n", and answer() picks replies by command and by the current line speed. reply() queues each
 * reply with a due time in outgoing_, and writeDue() writes the queue in order. Every member that
 * both the thread and the test touch is guarded by mutex_. changed_ wakes tests that are waiting
 * for commands, an empty queue or the unplug.
 */
#include "simlogger.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const milliseconds splitGap{5};

// The count after "#download": the data in blocks of 255 bytes, as hex.
std::string derivedCount(const std::vector<std::string> &lines)
{
    // Counts two terminator bytes per line, then rounds the total up to whole blocks. For example,
    // 4000 bytes give 16 blocks, written as "10".
    size_t bytes = 0;
    for (const std::string &line : lines)
        bytes += line.size() + 2;
    char text[32];
    std::snprintf(text, sizeof text, "%zx", (bytes + 254) / 255);
    return text;
}

} // namespace

SimLogger::SimLogger()
    : SimLogger(Config())
{
}

SimLogger::SimLogger(Config config)
    : config_(std::move(config))
{
    // The thread starts in the body, after every member is built, because run() uses them straight
    // away.
    thread_ = std::thread(&SimLogger::run, this);
}

SimLogger::~SimLogger()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread sees the flag at the top of its next pass, after at most one read wait.
        stop_ = true;
    }
    thread_.join();
}

std::vector<SimLogger::Received> SimLogger::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<SimLogger::Received> SimLogger::received(const std::string &command) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Received> out;
    for (const Received &r : received_)
        if (r.bytes == command)
            out.push_back(r);
    return out;
}

bool SimLogger::waitForReceived(size_t n, milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // True once at least n commands have been recorded since construction; false on time-out.
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

std::string SimLogger::sent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Holds the bytes actually written, partial writes included. Items dropped because no slave
    // was open are not in it.
    return sent_;
}

size_t SimLogger::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

bool SimLogger::waitUntilIdle(milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Also becomes true after an unplug, which empties the queue.
    return changed_.wait_for(lock, timeout, [&] { return outgoing_.empty(); });
}

void SimLogger::sendQueuedNow()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    // Only the due times change. The thread writes the items on its next pass, in queue order.
    for (Outgoing &item : outgoing_)
        item.due = std::min(item.due, now);
}

void SimLogger::send(const std::string &line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued now, behind anything queued before, with the configured ending and splitting.
    reply(line, Clock::now());
}

SimLogger::Config SimLogger::config() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

void SimLogger::setConfig(const Config &config)
{
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
}

void SimLogger::update(const std::function<void(Config &)> &change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // change runs while mutex_ is held, so it must not call other members of this object, which
    // lock the same non-recursive mutex.
    change(config_);
}

void SimLogger::unplug()
{
    std::unique_lock<std::mutex> lock(mutex_);
    unplugRequested_ = true;
    // Waits up to 5 s for the thread to close the master, and returns either way.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return unplugged_; });
}

bool SimLogger::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (heldFrom_ == never)
        return false;
    const size_t from = heldFrom_;
    heldFrom_ = never;
    // Resumes from the held line, starting now. Passing released true stops the hold index from
    // halting it again.
    queueDataLines(from, Clock::now(), true);
    return true;
}

bool SimLogger::waitForUnplugged(milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return unplugged_; });
}

void SimLogger::run()
{
    for (;;) {
        milliseconds wait{10};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                return;
            if (unplugRequested_) {
                // Only this thread touches the master, so it closes it.
                pty_.closeMaster();
                outgoing_.clear();
                unplugged_ = true;
                changed_.notify_all();
                return;
            }
            if (!outgoing_.empty()) {
                auto left = std::chrono::duration_cast<milliseconds>(outgoing_.front().due - Clock::now());
                // Waits at most 10 ms, less when the front item is due sooner, and at least 1 ms.
                // Only the front item counts, because writeDue writes strictly in queue order.
                wait = std::max(milliseconds(1), std::min(wait, left));
            }
        }
        // Reads outside the lock, so the test thread can use the object in the meantime.
        const std::string bytes = pty_.read(wait);
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        handleInput(bytes, now);
        writeDue(Clock::now());
    }
}

void SimLogger::handleInput(const std::string &bytes, Clock::time_point now)
{
    if (!bytes.empty()) {
        pending_ += bytes;
        // The partial-line time-out counts from the latest bytes received.
        pendingSince_ = now;
        // All commands of one read arrived at the same line speed.
        const unsigned speed = pty_.speed();
        size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::string command = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            handleCommand(command, speed, now);
        }
        return;
    }
    const milliseconds timeout = config_.partialLineTimeout;
    // A line left without "\n" is taken as a command only at 115200 and only after
    // partialLineTimeout of quiet. A time-out of 0 turns this off.
    if (!pending_.empty() && timeout.count() > 0 && now - pendingSince_ >= timeout
        && pty_.speed() == 115200) {
        const std::string command = pending_;
        pending_.clear();
        handleCommand(command, 115200, now);
    }
}

void SimLogger::handleCommand(const std::string &command, unsigned speed, Clock::time_point now)
{
    Received r;
    r.bytes = command;
    r.speed = speed;
    r.at = now;
    // The command is recorded even when silent, with answered set to false.
    r.answered = !config_.silent && answer(command, speed, now);
    received_.push_back(r);
    changed_.notify_all();
}

bool SimLogger::answer(const std::string &command, unsigned speed, Clock::time_point now)
{
    const Config &c = config_;
    Clock::time_point at = now + c.replyDelay;

    std::vector<std::string> instead;
    // A hook that returns true replaces all the built-in handling. The command counts as answered
    // only if the hook supplied lines.
    if (c.answerInstead && c.answerInstead(command, speed, instead)) {
        for (const std::string &line : instead)
            at = reply(line, at);
        return !instead.empty();
    }

    if (speed == 4800) {
        if (command == "#ver\n") {
            const std::string mem = c.memText.empty()
                ? std::to_string(c.freeKB) + "KB of " + std::to_string(c.totalKB) + "KB"
                : c.memText;
            // Each reply returns the due time of its last piece, so chained replies follow one
            // another.
            at = reply("#Ver:" + c.version, at);
            reply("#mem:" + mem, at);
            return true;
        }
        if (command == "#down\n") {
            reply("#connect", at);
            return true;
        }
        if (command == "#erase\n") {
            at = reply("#StartErase", at);
            // The free space is restored only once the last byte of "#erasecomplete" has been
            // written.
            reply("#erasecomplete", at + c.eraseTime, [this] { config_.freeKB = config_.totalKB; });
            return true;
        }
        return false;
    }

    // Any other speed never gets an answer.
    if (speed != 115200 || command == "#ver\n" || command == "#erase\n")
        return false;

    if (command == "#down\n") {
        at = reply("#download" + (c.downloadCount.empty() ? derivedCount(c.dataLines) : c.downloadCount), at);
        queueDataLines(0, at, false);
        return true;
    }

    // Everything else at this speed is a line of firmware.
    ++firmwareLines_;
    // This line is left unanswered, and the thread unplugs at the top of its next pass.
    if (firmwareLines_ == c.unplugAtFirmwareLine) {
        unplugRequested_ = true; // the loop pulls the cable before it reads on
        return false;
    }
    // For example, with firmwareLineCount 3 and no rejections, lines one and two get "@lok" or
    // "@LReady" and line three gets "@lcomplete". A rejection or a completion restarts the count.
    if (c.rejectFirmwareLine && c.rejectFirmwareLine(command)) {
        firmwareLines_ = 0;
        reply("@lerror", at);
    } else if (c.firmwareLineCount > 0 && firmwareLines_ >= c.firmwareLineCount) {
        firmwareLines_ = 0;
        reply("@lcomplete", at);
    } else {
        reply(c.firmwareReplyReady ? "@LReady" : "@lok", at);
    }
    return true;
}

void SimLogger::queueDataLines(size_t from, Clock::time_point at, bool released)
{
    const Config &c = config_;
    for (size_t i = from; i < c.dataLines.size(); ++i) {
        // From silentAfterDataLines on, nothing more is sent, not even "#downcomplete".
        if (i >= c.silentAfterDataLines)
            return;
        // Stops at the hold index until release() calls again with released set to true.
        if (i == c.holdAfterDataLines && !released) {
            heldFrom_ = i;
            return;
        }
        const std::string &line = c.dataLines[i];
        // Paces lines at the byte rate. For example, a 78-character line with "\r\n" at 4800 bytes
        // per second is due about 17 ms after the previous line.
        if (c.bytesPerSecond > 0)
            at += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                double(line.size() + c.lineEnding.size()) / double(c.bytesPerSecond)));
        // The line at index unplugAfterDataLines - 1 is the last one sent. The unplug is requested
        // once its last byte is written, and "#downcomplete" is never queued.
        if (i + 1 == c.unplugAfterDataLines) {
            reply(line, at, [this] { unplugRequested_ = true; });
            return;
        }
        at = reply(line, at);
    }
    reply("#downcomplete", at);
}

Clock::time_point SimLogger::reply(const std::string &line, Clock::time_point at, std::function<void()> then)
{
    const std::string bytes = line + config_.lineEnding;
    if (!config_.splitReplies || bytes.size() < 3) {
        outgoing_.push_back({at, bytes, std::move(then)});
        return at;
    }
    // Three pieces, the last one only the final byte of the terminator, so
    // a "\r\n" is torn apart as well.
    const size_t mid = (bytes.size() - 1) / 2;
    outgoing_.push_back({at, bytes.substr(0, mid), {}});
    outgoing_.push_back({at + splitGap, bytes.substr(mid, bytes.size() - 1 - mid), {}});
    outgoing_.push_back({at + 2 * splitGap, bytes.substr(bytes.size() - 1), std::move(then)});
    return at + 2 * splitGap;
}

void SimLogger::writeDue(Clock::time_point now)
{
    // Stops at the first item that is not yet due, so a later item can never overtake it.
    while (!outgoing_.empty() && outgoing_.front().due <= now && pty_.isOpen() && !unplugRequested_) {
        Outgoing &item = outgoing_.front();
        // With no slave open the bytes would wait in the pty for the next
        // open; on a real line they are lost, so they are dropped here.
        pollfd p{pty_.masterFd(), POLLOUT, 0};
        ::poll(&p, 1, 0);
        // POLLHUP means no slave is open. The item is then dropped without being written, but its
        // then still runs.
        if (!(p.revents & POLLHUP)) {
            const ssize_t n = ::write(pty_.masterFd(), item.bytes.data(), item.bytes.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return; // the window is not reading; try again later
            if (n > 0) {
                ++writes_;
                sent_.append(item.bytes, 0, size_t(n));
                if (size_t(n) < item.bytes.size()) {
                    // The unwritten rest stays at the front for the next pass.
                    item.bytes.erase(0, size_t(n));
                    return;
                }
            }
        }
        // Also reached when a write fails for another reason, so such an item is dropped as well.
        if (item.then)
            item.then();
        outgoing_.pop_front();
        // An empty queue wakes waitUntilIdle.
        if (outgoing_.empty())
            changed_.notify_all();
    }
}
