// One program at a time talks to bootloaders on this machine. The HID layer lets several handles
// open one bootloader, and each of them receives every reply: two programs writing one unit would
// read each other's replies as their own and both end with "written" over a corrupted APROM. So
// whatever opens a bootloader first takes this machine-wide lock, across programs and users, and
// keeps it until the handle is closed. A program that dies gives it back with its process.
//
// Linux: a lock file taken with flock() in a folder every user can write (/run/lock, else /tmp),
// whose content names the holder. Windows: a named mutex in the global namespace, the holder named
// in a named file mapping beside it. One implementation per platform (bootloader_lock_posix.cpp,
// bootloader_lock_windows.cpp).
#pragma once

#include "isp.h"

#include <memory>
#include <string>

namespace zemro::isp {

// The lock is held by another program: the message names it and its process id.
class BootloaderBusy : public ISPError {
public:
    using ISPError::ISPError;
};

// The environment variable that names another lock than the machine's own, so that tests (or two
// simulated benches) can run side by side. Letters, digits, '.', '-' and '_' only.
inline constexpr const char* LOCK_NAME_VARIABLE = "ZEMRO_BOOTLOADER_LOCK";
inline constexpr const char* DEFAULT_LOCK_NAME = "zemro-bootloader";

// Holds the lock for its lifetime. The constructor never waits: it throws BootloaderBusy when
// another program holds the lock, and ISPError with the system's reason when the lock cannot be
// had for any other cause, so that nothing is ever written without it.
class BootloaderLock {
public:
    BootloaderLock();
    ~BootloaderLock();
    BootloaderLock(const BootloaderLock&) = delete;
    BootloaderLock& operator=(const BootloaderLock&) = delete;

    struct Held;  // the platform's handles

private:
    std::unique_ptr<Held> held_;
};

// Where the lock lives, as a person would look for it: the lock file's path on Linux, the mutex's
// name on Windows.
std::string bootloader_lock_place();

// The lock's name: LOCK_NAME_VARIABLE when it is set, else DEFAULT_LOCK_NAME. Throws ISPError for
// a name that is not one.
std::string bootloader_lock_name();

// The message for a lock held by `holder` ("zemro-isp (process 4242)", or empty when the holder
// could not be told).
std::string lock_busy_text(const std::string& holder);

}  // namespace zemro::isp
