#include "append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zemro {

namespace {

std::string reason(int error_number) { return std::generic_category().message(error_number) + "."; }

}  // namespace

AppendFile::AppendFile(const std::filesystem::path& path) {
    // Opened without waiting, so that a FIFO nobody reads fails here instead of hanging the
    // program; every write after that waits as usual.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0666);
    if (fd_ < 0) {
        open_error_ = reason(errno);
        return;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        open_error_ = reason(errno);
        ::close(fd_);
        fd_ = -1;
    }
}

AppendFile::~AppendFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string AppendFile::append(std::string_view text) {
    if (fd_ < 0) return open_error_;
    // O_APPEND puts every write at the end, also beside another program appending to the file.
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return reason(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    // A pipe or a terminal has no disk to be put onto (EINVAL); that is no failure.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) return reason(errno);
    return {};
}

}  // namespace zemro
