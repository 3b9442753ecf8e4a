#include "append_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace zemro {

namespace {

std::string reason(int error_number) { return std::generic_category().message(error_number) + "."; }

}  // namespace

AppendFile::AppendFile(const std::filesystem::path& path) {
    // The path in UTF-16, so that a folder with any letters in its name is found.
    fd_ = ::_wopen(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd_ < 0) open_error_ = reason(errno);
}

AppendFile::~AppendFile() {
    if (fd_ >= 0) ::_close(fd_);
}

std::string AppendFile::append(std::string_view text) {
    if (fd_ < 0) return open_error_;
    // _O_APPEND moves to the end before every write.
    while (!text.empty()) {
        const int n = ::_write(fd_, text.data(), static_cast<unsigned>(text.size()));
        if (n < 0) return reason(errno);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    // A pipe or the console has no disk to be put onto (EBADF); that is no failure.
    if (::_commit(fd_) != 0 && errno != EBADF) return reason(errno);
    return {};
}

}  // namespace zemro
