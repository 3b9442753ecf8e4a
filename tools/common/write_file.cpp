#include "write_file.h"

#include "file_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace zemro {

namespace {

std::string reason(int error_number) { return std::generic_category().message(error_number) + "."; }

#ifdef _WIN32
// The new file takes the folder's access; Windows has no mode bits to narrow it with.
int create_new(const fs::path& p, NewFileAccess) {
    return ::_wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}
long long write_some(int fd, const char* from, std::size_t n) {
    return ::_write(fd, from, static_cast<unsigned>(n));
}
int to_disk(int fd) { return ::_commit(fd); }
int close_file(int fd) { return ::_close(fd); }
void set_access(int, const fs::path&, NewFileAccess) {}
// Takes the place of whatever stands at `target`, a file or a link, in one step.
std::string move_over(const fs::path& from, const fs::path& target) {
    if (::MoveFileExW(from.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return std::system_category().message(static_cast<int>(::GetLastError())) + ".";
}
#else
// A private file is private from the moment it exists, before a byte is in it.
int create_new(const fs::path& p, NewFileAccess access) {
    const mode_t mode = access == NewFileAccess::owner_only ? 0600 : 0666;
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
}
long long write_some(int fd, const char* from, std::size_t n) { return ::write(fd, from, n); }
int to_disk(int fd) { return ::fsync(fd); }
int close_file(int fd) { return ::close(fd); }
// A private file is 0600 whatever the umask leaves. Otherwise a replaced file keeps who may read
// it, but never its set-user-id, set-group-id or sticky bit: whoever placed it there chose those,
// not the person saving; a replaced link passes on nothing of what it names.
void set_access(int fd, const fs::path& replaced, NewFileAccess access) {
    if (access == NewFileAccess::owner_only) {
        ::fchmod(fd, 0600);
        return;
    }
    struct stat st {};
    if (::lstat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 0777);
}
// rename() replaces a link at `target` itself, never the file it names.
std::string move_over(const fs::path& from, const fs::path& target) {
    return ::rename(from.c_str(), target.c_str()) == 0 ? std::string() : reason(errno);
}
#endif

// A name beside `target` that nothing uses yet, created empty; -1 with errno set when none can be.
int create_beside(const fs::path& target, NewFileAccess access, fs::path& made) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = target;
        made += ".saving-" + std::to_string(random() % 1000000000);
        const int fd = create_new(made, access);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Every byte, then onto the disk; the system's reason when that fails.
std::string write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const long long n = write_some(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return reason(errno);
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    if (to_disk(fd) != 0) return reason(errno);
    return {};
}

}  // namespace

std::string write_whole_file(const fs::path& path, std::string_view content) {
    std::error_code ec;
    fs::path target = path;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) return reason(EISDIR);
        if (!fs::is_regular_file(status)) return "Not a regular file.";
        target = fs::canonical(path, ec);
        if (ec) return reason(ec.value());
    }

    return replace_with_new_file(target, content, NewFileAccess::usual);
}

#ifdef _WIN32
std::FILE* create_private_file(const fs::path& path, std::string& why) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            why = "It is a symbolic link, which is never followed";
            return nullptr;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            why = "It is a folder";
            return nullptr;
        }
        if (!belongs_to_the_person(path)) {
            why = "It belongs to another account";
            return nullptr;
        }
        ::DeleteFileW(path.c_str());
    }
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = std::system_category().message(static_cast<int>(::GetLastError()));
        while (!why.empty() &&
               (why.back() == '.' || why.back() == ' ' || why.back() == '\n' || why.back() == '\r'))
            why.pop_back();
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? ::_fdopen(fd, "wb") : nullptr;
    if (!file) {
        why = std::generic_category().message(errno);
        fd >= 0 ? ::_close(fd) : ::CloseHandle(h);
    }
    return file;
}
#else
std::FILE* create_private_file(const fs::path& path, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            why = "It is a symbolic link, which is never followed";
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "It is not a regular file";
            return nullptr;
        }
        if (!belongs_to_the_person(path)) {
            why = "It belongs to another account";
            return nullptr;
        }
        ::unlink(path.c_str());
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        why = std::generic_category().message(errno);
        return nullptr;
    }
    // Whatever the umask: the owner alone.
    std::FILE* file = ::fchmod(fd, 0600) == 0 ? ::fdopen(fd, "w") : nullptr;
    if (!file) {
        why = std::generic_category().message(errno);
        ::close(fd);
    }
    return file;
}
#endif

std::string replace_with_new_file(const fs::path& target, std::string_view content,
                                  NewFileAccess access) {
    fs::path temporary;
    const int fd = create_beside(target, access, temporary);
    if (fd < 0) return reason(errno);
    set_access(fd, target, access);
    std::string why = write_all(fd, content);
    if (close_file(fd) != 0 && why.empty()) why = reason(errno);
    if (why.empty()) why = move_over(temporary, target);
    std::error_code ec;
    if (!why.empty()) fs::remove(temporary, ec);
    return why;
}

}  // namespace zemro
