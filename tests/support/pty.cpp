#include "pty.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    // posix_openpt rather than openpty: <pty.h> would be shadowed by this
    // helper's own header.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    char name[256] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        const int e = errno;
        ::close(master);
        throw std::runtime_error(std::string("pseudo-terminal set-up: ") + std::strerror(e));
    }
    slave = name;

    // Without raw mode the slave's echo and canonical processing would
    // corrupt the exchange before the code under test configures it. The
    // settings belong to the pair and outlive this handle.
    int slaveFd = ::open(name, O_RDWR | O_NOCTTY);
    if (slaveFd < 0) {
        const int e = errno;
        ::close(master);
        throw std::runtime_error(std::string("open ") + name + ": " + std::strerror(e));
    }
    termios raw{};
    tcgetattr(slaveFd, &raw);
    cfmakeraw(&raw);
    tcsetattr(slaveFd, TCSANOW, &raw);
    // The code under test opens the slave by name; our own handle is not
    // needed, and keeping it would hold bytes for a closed port.
    ::close(slaveFd);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    if (master >= 0)
        ::close(master);
    if (heldSlave >= 0)
        ::close(heldSlave);
}

bool PtyPair::write(const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        if (master < 0)
            return false;
        ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return false;
        }
    }
    return true;
}

std::string PtyPair::read(std::chrono::milliseconds timeout)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (master >= 0) {
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, size_t(n));
            continue; // drain what is there
        }
        if (!out.empty())
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // EIO means no slave is open right now; wait as for silence.
        pollfd p{master, POLLIN, 0};
        int r = ::poll(&p, 1, int(std::min<long long>(left.count(), 10)));
        if (r > 0 && (p.revents & (POLLHUP | POLLERR)))
            ::usleep(2000); // slave closed: poll reports it at once
    }
    return out;
}

std::string PtyPair::readExactly(size_t count, std::chrono::milliseconds timeout)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        out += read(left);
    }
    return out;
}

int PtyPair::slaveInputQueued() const
{
    const bool own = heldSlave < 0;
    int fd = own ? ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) : heldSlave;
    if (fd < 0)
        return -1;
    int n = -1;
    if (ioctl(fd, FIONREAD, &n) != 0)
        n = -1;
    if (own)
        ::close(fd);
    return n;
}

void PtyPair::keepOwnSlaveHandle()
{
    if (heldSlave < 0)
        heldSlave = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

bool PtyPair::exclusive() const
{
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY;
    int flag = 0;
    const bool got = ioctl(fd, TIOCGEXCL, &flag) == 0;
    ::close(fd);
    return got && flag != 0;
}

termios PtyPair::attributes() const
{
    termios t{};
    if (master >= 0)
        tcgetattr(master, &t);
    return t;
}

unsigned PtyPair::speed() const
{
    termios t = attributes();
    return baudFromSpeed(cfgetospeed(&t));
}

void PtyPair::closeMaster()
{
    if (master >= 0) {
        // A slave handle keeps the number; with the master gone it holds no
        // bytes, and the name itself disappears.
        if (heldSlave < 0)
            heldSlave = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::close(master);
        master = -1;
    }
}

unsigned baudFromSpeed(speed_t s)
{
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

std::set<int> threadIds()
{
    std::set<int> ids;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.')
                ids.insert(std::atoi(e->d_name));
        closedir(dir);
    }
    return ids;
}

std::set<int> threadsSince(const std::set<int> &before)
{
    std::set<int> added;
    for (int id : threadIds())
        if (!before.count(id))
            added.insert(id);
    return added;
}
