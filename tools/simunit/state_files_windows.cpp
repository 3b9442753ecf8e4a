#include "state_files.h"

#include "state_dir.h"

#include <windows.h>

#include <process.h>

#include <string>

namespace zemro::simunit {

namespace {

// The system's explanation of an error code, in one line.
std::string reason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    for (DWORD i = 0; i < n; ++i)
        out += text[i] < 0x80 && text[i] != L'\r' && text[i] != L'\n' ? static_cast<char>(text[i])
               : text[i] < 0x80                                       ? ' '
                                                                      : '?';
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    return out.empty() ? "error " + std::to_string(error) : out;
}

[[noreturn]] void failed(const std::filesystem::path& path, DWORD error) {
    state_write_failed(path, reason(error));
}

// Shared for reading, writing and deleting, so that other processes may read, replace or remove
// the file while it is open here, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    // Not inherited by child processes (the handle is opened without SECURITY_ATTRIBUTES).
    return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Writes all `count` bytes from `offset` on.
bool write_all(HANDLE h, const void* data, std::size_t count, std::uint64_t offset) {
    const char* at = static_cast<const char*>(data);
    while (count > 0) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD n = 0;
        if (!WriteFile(h, at, chunk, &n, &where)) return false;
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        at += n;
        count -= n;
        offset += n;
    }
    return true;
}

}  // namespace

int process_id() { return ::_getpid(); }

void write_new_file(const std::filesystem::path& path, const std::string& content) {
    HANDLE h = open_file(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) failed(path, GetLastError());
    const bool written = write_all(h, content.data(), content.size(), 0);
    const DWORD error = GetLastError();
    const bool closed = CloseHandle(h);
    if (!written || !closed) {
        const DWORD why = written ? GetLastError() : error;
        DeleteFileW(path.c_str());
        failed(path, why);
    }
}

void move_into_place(const std::filesystem::path& temp, const std::filesystem::path& path) {
    // Windows refuses to replace a file that another process has open at that moment (a reader
    // of the timeline, say); readers hold it only briefly, so the move is tried again for a while.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!busy || attempt == 400) {
            DeleteFileW(temp.c_str());
            failed(path, error);
        }
        Sleep(5);
    }
}

void place_unless_present(const std::filesystem::path& temp, const std::filesystem::path& path) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name exists already.
    if (!MoveFileExW(temp.c_str(), path.c_str(), 0)) DeleteFileW(temp.c_str());
}

void append_line(const std::filesystem::path& path, const std::string& line) {
    // With FILE_APPEND_DATA alone, each write goes to the end of the file in one step.
    HANDLE h = open_file(path, FILE_APPEND_DATA, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) failed(path, GetLastError());
    DWORD n = 0;
    const bool written = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    const DWORD error = written ? ERROR_DISK_FULL : GetLastError();
    CloseHandle(h);
    if (n != line.size()) failed(path, error);
}

ApromFile::ApromFile(std::filesystem::path path, std::uint64_t size) : path_(std::move(path)) {
    handle_ = open_file(path_, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handle_ == INVALID_HANDLE_VALUE) failed(path_, GetLastError());
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_))
        failed(path_, GetLastError());
}

ApromFile::~ApromFile() { CloseHandle(handle_); }

void ApromFile::write_at(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    if (!write_all(handle_, bytes, count, offset)) failed(path_, GetLastError());
}

}  // namespace zemro::simunit
