#ifndef CLOSINGSEAM_H
#define CLOSINGSEAM_H

// Where the caller's close() and the I/O thread meet: a receive handler call
// waits at a gate, and the seam inside close() opens it once the shutdown
// has been posted, so whatever that call does next comes after the shutdown
// in the I/O thread's queue.

#include "asyncserial.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// A handler call passes it only once the test has opened it.
class Gate
{
public:
    // On the thread that is to wait. Only a hung test waits the full time.
    void pass()
    {
        std::unique_lock<std::mutex> l(m);
        reached = true;
        cv.notify_all();
        cv.wait_for(l, std::chrono::seconds(60), [this] { return opened; });
    }
    bool waitUntilReached()
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(30), [this] { return reached; });
    }
    void open()
    {
        std::lock_guard<std::mutex> l(m);
        opened = true;
        cv.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool reached = false;
    bool opened = false;
};

// Runs `atSeam` inside every close() (and the close inside open()) while it
// lives.
class AtClosingSeam
{
public:
    explicit AtClosingSeam(std::function<void()> atSeam) { asyncSerialClosingHook = std::move(atSeam); }
    ~AtClosingSeam() { asyncSerialClosingHook.clear(); }
    AtClosingSeam(const AtClosingSeam &) = delete;
    AtClosingSeam &operator=(const AtClosingSeam &) = delete;
};

#endif
