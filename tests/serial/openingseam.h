#ifndef OPENINGSEAM_H
#define OPENINGSEAM_H

// Loses a device at the seam inside open(), after the I/O thread has started
// and before the port counts as open: the device side goes away, and open()
// goes on only once the I/O thread has dealt with that and ended.

#include "asyncserial.h"
#include "pty.h"

#include <chrono>
#include <set>
#include <thread>

class LoseDeviceWhileOpening
{
public:
    explicit LoseDeviceWhileOpening(PtyPair &device) : before(threadIds())
    {
        asyncSerialOpeningHook = [this, &device] {
            device.closeMaster();
            // Only a hung thread waits this long.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!threadsSince(before).empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ioThreadEnded = threadsSince(before).empty();
        };
    }
    ~LoseDeviceWhileOpening() { asyncSerialOpeningHook.clear(); }
    LoseDeviceWhileOpening(const LoseDeviceWhileOpening &) = delete;
    LoseDeviceWhileOpening &operator=(const LoseDeviceWhileOpening &) = delete;

    // True once the seam has run and seen the I/O thread end.
    bool ioThreadEnded = false;

private:
    const std::set<int> before;
};

#endif
