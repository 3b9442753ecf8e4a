// The bootloader lock on Linux: flock() on a file in a folder that every user can write. The lock
// belongs to the open file, so the kernel gives it back when its holder closes it or dies; the
// file itself stays, and only names the last holder.
#include "bootloader_lock.h"

#include "error_report.h"
#include "program_dirs.h"
#include "text_helpers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace zemro::isp {

struct BootloaderLock::Held {
    int fd = -1;
    bool owned = false;  // only the holder may clear the holder's name
    ~Held() {
        if (fd < 0) return;
        // The name of a holder that has gone would only mislead the next reader.
        if (owned && ::ftruncate(fd, 0) != 0) {
            // Nothing to do: the lock is given back by the close all the same.
        }
        ::close(fd);  // gives the lock back
    }
};

namespace {

// A world-writable folder with the sticky bit, so that users cannot remove or replace each
// other's files in it: /run/lock where the system has it, else /tmp.
fs::path lock_folder() {
    std::error_code ec;
    if (fs::is_directory("/run/lock", ec)) return "/run/lock";
    return "/tmp";
}

fs::path lock_path() { return lock_folder() / (bootloader_lock_name() + ".lock"); }

[[noreturn]] void cannot_lock(const fs::path& path, int error) {
    raise<ISPError>("Could not take the lock that keeps other programs away from the unit, " +
                    path.string() + ": " + std::strerror(error) + ". Nothing was written.");
}

// Opens the lock file without following a link that someone planted in its place. An existing
// file is opened as it is: in a sticky world-writable folder the kernel may refuse O_CREAT on
// another user's file (protected_regular), so only a missing file is created, exclusively.
int open_lock_file(const fs::path& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENOENT) {
            if (fd < 0 && errno == ELOOP)
                raise<ISPError>(
                    "Could not take the lock that keeps other programs away from the unit: " +
                    path.string() +
                    " is a symbolic link, which the lock never follows. Remove it and try "
                    "again. Nothing was written.");
            if (fd < 0) cannot_lock(path, errno);
            return fd;
        }
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Whatever the umask: every user must be able to open it to take the lock later.
            if (::fchmod(fd, 0666) != 0) {
                const int error = errno;
                ::close(fd);
                cannot_lock(path, error);
            }
            return fd;
        }
        if (errno != EEXIST) cannot_lock(path, errno);
        // Another program created it in between: open the one it made.
    }
    cannot_lock(path, EAGAIN);
}

// Who holds the lock, as its file says: "name (process pid)"; empty when it says nothing usable.
std::string holder_of(int fd) {
    char text[256] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    std::string line(text, static_cast<std::size_t>(n));
    line = line.substr(0, line.find('\n'));
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 == line.size()) return {};
    const std::string pid = line.substr(0, space);
    if (pid.find_first_not_of("0123456789") != std::string::npos) return {};
    std::string name = line.substr(space + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return name + " (process " + pid + ")";
}

}  // namespace

BootloaderLock::BootloaderLock() : held_(std::make_unique<Held>()) {
    const fs::path path = lock_path();
    held_->fd = open_lock_file(path);
    struct stat st {};
    if (::fstat(held_->fd, &st) != 0) cannot_lock(path, errno);
    // A device, a pipe or a hard link to someone's file is not our lock file.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        raise<ISPError>("Could not take the lock that keeps other programs away from the unit: " +
                        path.string() +
                        " is not a plain file of its own. Remove it and try again. Nothing was "
                        "written.");
    while (::flock(held_->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) raise<BootloaderBusy>(lock_busy_text(holder_of(held_->fd)));
        cannot_lock(path, errno);
    }
    held_->owned = true;
    // Ours now: say who holds it, for the program that comes next.
    const std::string me =
        std::to_string(::getpid()) + " " + executable_path().filename().string() + "\n";
    if (::ftruncate(held_->fd, 0) != 0 ||
        ::pwrite(held_->fd, me.data(), me.size(), 0) != static_cast<ssize_t>(me.size()))
        cannot_lock(path, errno);
}

BootloaderLock::~BootloaderLock() = default;

std::string bootloader_lock_place() { return lock_path().string(); }

}  // namespace zemro::isp
