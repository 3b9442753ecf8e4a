// The HID library's read, with a flag that is set exactly while a read is inside it: a test puts
// `read_timeout` in place of the library's own and waits for `inside` before it does what must
// happen during the read.
#pragma once

#include "hid_library.h"

#include <atomic>
#include <cstddef>

namespace zemro::test {

struct WatchedRead {
    static inline const hid::Api* real = nullptr;
    static inline std::atomic<bool> inside{false};

    static int read_timeout(hid_device* dev, unsigned char* data, size_t length, int ms) {
        inside = true;
        const int n = real->read_timeout(dev, data, length, ms);
        inside = false;
        return n;
    }
};

}  // namespace zemro::test
