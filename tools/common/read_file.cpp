#include "read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zemro {

namespace {

#ifdef _WIN32
using Stat = struct _stat64;
int open_for_reading(const std::filesystem::path& p) {
    return ::_wopen(p.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int stat_of(int fd, Stat* st) { return ::_fstat64(fd, st); }
long long read_some(int fd, std::uint8_t* into, std::size_t n) {
    return ::_read(fd, into, static_cast<unsigned>(n));
}
void close_file(int fd) { ::_close(fd); }
bool is_regular(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool is_folder(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
#else
using Stat = struct stat;
int open_for_reading(const std::filesystem::path& p) {
    // Without O_NONBLOCK, opening a FIFO waits until something opens it for writing.
    return ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int stat_of(int fd, Stat* st) { return ::fstat(fd, st); }
long long read_some(int fd, std::uint8_t* into, std::size_t n) { return ::read(fd, into, n); }
void close_file(int fd) { ::close(fd); }
bool is_regular(const Stat& st) { return S_ISREG(st.st_mode); }
bool is_folder(const Stat& st) { return S_ISDIR(st.st_mode); }
#endif

FileContent failed(std::string why) { return {{}, std::move(why)}; }

// The system's text for an error number, as a finished sentence.
FileContent failed(int error_number) {
    return failed(std::generic_category().message(error_number) + ".");
}

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) close_file(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileContent read_whole_file(const std::filesystem::path& path) {
    // The type is looked at before the open, so a device is never opened, and again on the open
    // descriptor, so a file swapped in between is caught too.
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (!ec && type == std::filesystem::file_type::directory) return failed(EISDIR);
    if (!ec && type != std::filesystem::file_type::regular) return failed("Not a regular file.");

    const OpenFile file(open_for_reading(path));
    if (file.fd() < 0) return failed(errno);
    Stat st{};
    if (stat_of(file.fd(), &st) != 0) return failed(errno);
    if (is_folder(st)) return failed(EISDIR);
    if (!is_regular(st)) return failed("Not a regular file.");

    const std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    const std::size_t limit = expected + READ_GROWTH_MARGIN;
    FileContent content;
    // One byte more than expected, so that the end of the file is seen in the same read.
    content.bytes.resize(expected + 1);
    std::size_t got = 0;
    while (true) {
        if (got == content.bytes.size()) {
            if (got > limit) return failed("The file kept growing while it was read.");
            content.bytes.resize(std::min(limit + 1, std::max<std::size_t>(got * 2, 4096)));
        }
        const long long n =
            read_some(file.fd(), content.bytes.data() + got, content.bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    content.bytes.resize(got);
    return content;
}

}  // namespace zemro
