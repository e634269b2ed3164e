// The firmware reader over arbitrary file bytes, into a buffer exactly the
// size of the window's line buffer (AddressSanitizer sees any overrun).
// Invariant: the decoded lines together are the decoded file.
#include "firmware.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stored(reinterpret_cast<const char *>(data), int(size));
    QBuffer file;
    file.setData(stored);
    file.open(QIODevice::ReadOnly);

    const int capacity = Firmware::MaxLineBytes + 1;
    std::unique_ptr<char[]> line(new char[capacity]);
    QByteArray decoded;
    for (;;) {
        const int n = Firmware::readLine(&file, line.get(), capacity);
        if (n < 0 || n > capacity - 1 || line[n] != '\0')
            std::abort();
        if (n == 0)
            break;
        decoded.append(line.get(), n);
    }
    if (decoded != Firmware::decode(stored))
        std::abort();

    QBuffer again;
    again.setData(stored);
    again.open(QIODevice::ReadOnly);
    bool expected = true;
    int run = 0;
    for (char c : decoded) {
        ++run;
        if (run > Firmware::MaxLineBytes)
            expected = false;
        if (c == '\n')
            run = 0;
    }
    // An in-memory file never fails to read: the scan finds an overlong line or nothing.
    if (Firmware::scanLines(&again) != (expected ? Firmware::Scan::Fits : Firmware::Scan::LineTooLong))
        std::abort();
    return 0;
}
