#ifndef PTY_H
#define PTY_H

#include <chrono>
#include <set>
#include <string>
#include <termios.h>

// A pseudo-terminal pair standing in for a serial device. The code under
// test opens slavePath() by name, as it would open a serial port; the test
// holds the master side and plays the device. On Linux both sides share one
// termios, so the line settings applied to the slave read back here.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    const std::string &slavePath() const { return slave; }
    int masterFd() const { return master; }
    bool isOpen() const { return master >= 0; }

    // Writes all bytes to the device side; false if the master is closed.
    bool write(const std::string &bytes);
    // Reads what is available within the time given (at least one byte
    // unless the time runs out); empty on time-out or when no slave is open.
    std::string read(std::chrono::milliseconds timeout);
    // Reads until `count` bytes arrived or the time ran out.
    std::string readExactly(size_t count, std::chrono::milliseconds timeout);

    // Bytes that reached the slave and were not read yet, seen through a
    // handle of our own; -1 when that handle cannot be had.
    int slaveInputQueued() const;
    // Opens that handle now and keeps it until the pair goes (closeMaster
    // keeps the name with it too). The serial link takes the terminal for
    // itself alone: without root's rights a handle is to be had only
    // before the link opens. While held, the master sees no hang-up when
    // the link closes the slave.
    void keepOwnSlaveHandle();

    // Whether the terminal is taken for one handle alone (TIOCEXCL), seen
    // through a handle of our own; without root's rights that handle is
    // refused, which answers the question too.
    bool exclusive() const;

    // The line settings currently applied (by whoever opened the slave).
    termios attributes() const;
    // The speed in baud (4800, 115200, ...), or 0 when unknown.
    unsigned speed() const;

    // Simulates unplugging the device: the slave's pending read fails, and
    // opening the name fails as for a device that is gone. The name stays
    // taken until this pair goes: the kernel would hand it straight to the
    // next pseudo-terminal, and a reopen meant to fail would then reach
    // another test's device, in this process or another one.
    void closeMaster();

private:
    int master = -1;
    int heldSlave = -1; // our own handle; keeps the closed pair's name from being reused
    std::string slave;
};

// Maps a termios speed constant to baud, 0 for unknown constants.
unsigned baudFromSpeed(speed_t s);

// The kernel ids of this process's threads. A thread leaves the list as it
// ends, joined or not, so a test sees the serial link's I/O thread finish
// without waiting for a join (though a thread may still be listed for a
// moment after its join has returned).
std::set<int> threadIds();
// The threads listed now that were not listed in `before`.
std::set<int> threadsSince(const std::set<int> &before);

#endif
