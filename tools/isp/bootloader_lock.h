// One program at a time talks to bootloaders on this machine. The HID layer lets several handles
// open one bootloader, and each of them receives every reply: two programs writing one unit would
// read each other's replies as their own and both end with "written" over a corrupted APROM. So
// whatever opens a bootloader first takes this machine-wide lock, across programs and users, and
// keeps it until the handle is closed. A program that dies gives it back with its process.
//
// The lock is everyone's, so no other account may make it unusable or make it name a holder
// that is not one, and nothing switches it off.
//
// Linux: flock() on /run/lock/zemro-bootloader.lock (else in /tmp), taken through a descriptor
// opened for reading only. The package has the system create that file as root at every start
// (tmpfiles.d, mode 0644), so no other account can remove, replace or close it; without the
// package the first program creates it. A file there that another account could take away, or
// that is not a plain file, is refused with what to do, never written around. The holder is named
// from the kernel's own table of locks (/proc/locks), never from text that anyone could write.
//
// Windows: a named mutex in the global namespace, which every account may only wait on and
// release. A mutex cannot say who owns it, so the holder puts its process id into a small named
// file mapping, made new and readable by all; the next program believes it only when the mapping
// is its own account's or the administrator's, and takes the name from the process itself.
//
// One implementation per platform (bootloader_lock_posix.cpp, bootloader_lock_windows.cpp).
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

// The lock's name: the lock file's stem on Linux, the mutex's name on Windows.
inline constexpr const char* LOCK_NAME = "zemro-bootloader";

// Holds the lock for its lifetime. The constructor never waits: it throws BootloaderBusy when
// another program holds the lock, and ISPError with the reason and what the person can do when
// the lock cannot be had for any other cause, so that nothing is ever written without it.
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

// The message for a lock held by `holder` ("zemro-isp (process 4242)", or empty when the holder
// could not be told).
std::string lock_busy_text(const std::string& holder);

}  // namespace zemro::isp
