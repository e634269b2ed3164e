#ifndef WAITUNTIL_H
#define WAITUNTIL_H

// Waits on the calling thread, which meanwhile takes no events, until
// `done` holds; false if it never does within `timeout`, which only stops a
// hung test (30 s unless told). For what another thread (an I/O thread, the simulated logger)
// brings about while this one must not run its event loop.

#include <chrono>
#include <functional>
#include <thread>

inline bool waitUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#endif
