/*
 * Does the state directory's file work with POSIX calls, relying on rename and link being atomic.
 * Whole files are first filled by write_new_file under a temporary name, then handed to
 * move_into_place or place_unless_present; records go through append_line, and writes at an offset
 * through ApromFile. Errors passed to `failed` end the process with the path and the system's
 * reason.
 */
#include "state_files.h"

#include "state_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zemro::simunit {

namespace {

[[noreturn]] void failed(const std::filesystem::path& path, int error) {
    state_write_failed(path, std::strerror(error));
}

// Writes all `size` bytes, at `offset` when it is not negative. False with errno set when the
// system took fewer.
bool write_all(int fd, const void* data, std::size_t size, off_t offset = -1) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = offset < 0 ? ::write(fd, at, size) : ::pwrite(fd, at, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so one is supplied for the caller's message.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        // Continues after a short write: if 60 of 100 bytes at offset 200 are taken, 40 remain for
        // offset 260.
        at += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

}  // namespace

int process_id() { return static_cast<int>(::getpid()); }

void write_new_file(const std::filesystem::path& path, const std::string& content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) failed(path, errno);
    if (!write_all(fd, content.data(), content.size())) {
        // Saved because close and unlink may overwrite errno.
        int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        failed(path, error);
    }
    // Some file systems report a delayed write error only at close.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(path.c_str());
        failed(path, error);
    }
}

void move_into_place(const std::filesystem::path& temp, const std::filesystem::path& path) {
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        failed(path, error);
    }
}

void place_unless_present(const std::filesystem::path& temp, const std::filesystem::path& path) {
    // link() never replaces an existing name.
    ::link(temp.c_str(), path.c_str());
    ::unlink(temp.c_str());
}

void append_line(const std::filesystem::path& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) failed(path, errno);
    // Not write_all, whose second write could land behind another process's line; a short write
    // counts as failure instead.
    ssize_t n = ::write(fd, line.data(), line.size());
    int error = n < 0 ? errno : ENOSPC;
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size())) failed(path, error);
}

ApromFile::ApromFile(std::filesystem::path path, std::uint64_t size) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) failed(path_, errno);
    // Bytes below `size` are kept, and a part added by growing reads as zeros.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) failed(path_, errno);
}

ApromFile::~ApromFile() { ::close(fd_); }

void ApromFile::write_at(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    if (!write_all(fd_, bytes, count, static_cast<off_t>(offset))) failed(path_, errno);
}

}  // namespace zemro::simunit
