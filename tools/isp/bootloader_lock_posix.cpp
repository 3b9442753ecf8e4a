// The bootloader lock on Linux: flock() on a file in /run/lock, else /tmp, both folders of root's
// with the sticky bit, so that only a file's owner and root may remove or replace it there. The
// lock belongs to the open file, so the kernel gives it back when its holder closes it or dies.
// The file stays, and nothing is ever written into it: it is opened for reading only, so a file
// of root's (made by the package at every start) serves every account, and no account can put a
// false holder's name into it.
#include "bootloader_lock.h"

#include "error_report.h"
#include "file_trust.h"
#include "platform_text.h"
#include "text_helpers.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zemro::isp {

struct BootloaderLock::Held {
    int fd = -1;
    ~Held() {
        if (fd >= 0) ::close(fd);  // gives the lock back
    }
};

namespace {

const std::string CANNOT_LOCK =
    "Could not take the lock that keeps other programs away from the unit";

fs::path lock_folder() {
    std::error_code ec;
    if (fs::is_directory("/run/lock", ec)) return "/run/lock";
    return "/tmp";
}

fs::path lock_path() { return lock_folder() / (std::string(LOCK_NAME) + ".lock"); }

[[noreturn]] void cannot_lock(const fs::path& path, int error) {
    raise<ISPError>(CANNOT_LOCK + ", " + shown_path(path) + ": " + std::strerror(error) +
                    ". Nothing was written.");
}

std::string account_text(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return std::string("the account ") + pw->pw_name;
    return "the account " + std::to_string(uid);
}

const char* kind_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "a file with more than one name";
}

// Refuses what stands at the lock's place when it cannot serve as the lock: anything but a plain
// file of its own, or a file whose owner could remove it while another program holds the lock,
// so that the next one would take a lock of its own on a new file. Says what the person can do.
void refuse_unless_lock_file(const fs::path& path, const struct stat& st) {
    const bool plain = S_ISREG(st.st_mode) && st.st_nlink == 1;
    const bool mine = st.st_uid == ::geteuid();
    const bool roots = st.st_uid == 0;
    if (plain && (mine || roots)) return;
    std::string what = shown_path(path) + " is ";
    if (!plain)
        what += std::string(kind_of(st)) + ", not a plain file of its own" +
                (mine || roots ? "" : ", and belongs to " + account_text(st.st_uid));
    else
        what += "a file of " + account_text(st.st_uid) +
                ", who could remove it while a unit is being written";
    std::string remedy;
    if (mine)
        remedy = "Remove it and try again.";
    else if (roots)
        remedy = "Ask the administrator to remove it.";
    else
        remedy = "Ask the administrator to remove it, or restart the computer, which empties " +
                 shown_path(path.parent_path()) +
                 ". Installed with its package, the lock file is root's from every start.";
    raise<ISPError>(CANNOT_LOCK + ": " + what + ". " + remedy + " Nothing was written.");
}

// Opens the lock file for reading, creating it when it is missing. Whatever stands there is
// looked at before it is opened (a pipe is never opened, a link never followed) and again on the
// open descriptor, so that a file swapped in between is caught.
int open_lock_file(const fs::path& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat before {};
        if (::lstat(path.c_str(), &before) != 0) {
            if (errno != ENOENT) cannot_lock(path, errno);
            const int fd =
                ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                // Whatever the umask: every account must be able to open it for reading.
                if (::fchmod(fd, 0644) != 0) {
                    const int error = errno;
                    ::close(fd);
                    cannot_lock(path, error);
                }
                return fd;
            }
            if (errno != EEXIST) cannot_lock(path, errno);
            continue;  // another program made it in between: look at the one it made
        }
        refuse_unless_lock_file(path, before);
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            cannot_lock(path, errno);
        }
        struct stat now {};
        if (::fstat(fd, &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino)
            return fd;
        ::close(fd);
    }
    cannot_lock(path, EAGAIN);
}

// The program of process `pid`: the file it runs when that can be read (its own account's, or
// any for root), else the name it goes by; with its account when that is not the person's.
std::string program_of(long pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    std::string name = fs::read_symlink(proc / "exe", ec).filename().string();
    if (ec || name.empty()) {
        std::ifstream comm(proc / "comm");
        std::getline(comm, name);
    }
    std::string holder = name.empty() ? "" : printable_text(name) + " ";
    holder += "(process " + std::to_string(pid);
    struct stat st {};
    if (::stat(proc.c_str(), &st) == 0 && st.st_uid != ::geteuid())
        holder += ", " + account_text(st.st_uid);
    return holder + ")";
}

// Who holds the flock on the file of `fd`, from the kernel's table of locks: "name (process
// pid)"; empty when the table names no holder (it has just let go).
std::string holder_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    const std::string file = printf_text("%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                                         static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:123 0 EOF"; a waiter's line has "->" after the
        // number, and none waits for this lock.
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> device)) continue;
        if (kind == "FLOCK" && device == file) return program_of(pid);
    }
    return {};
}

}  // namespace

BootloaderLock::BootloaderLock() : held_(std::make_unique<Held>()) {
    const fs::path path = lock_path();
    // The folder decides who may remove or replace the file.
    if (const std::string why = why_untrusted(path.parent_path()); !why.empty())
        raise<ISPError>(CANNOT_LOCK + ": the folder " + shown_path(path.parent_path()) +
                        " cannot keep it safe, as " + why + " Nothing was written.");
    held_->fd = open_lock_file(path);
    while (::flock(held_->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) raise<BootloaderBusy>(lock_busy_text(holder_of(held_->fd)));
        cannot_lock(path, errno);
    }
}

BootloaderLock::~BootloaderLock() = default;

std::string bootloader_lock_place() { return lock_path().string(); }

}  // namespace zemro::isp
