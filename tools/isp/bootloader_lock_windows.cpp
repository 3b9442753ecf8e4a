// The bootloader lock on Windows: a named mutex in the global namespace, seen by every session and
// user. Windows releases a mutex whose owner died (the next owner sees it "abandoned", which is
// the same as free here). A mutex cannot say who owns it, so the holder writes its name and
// process id into a small named file mapping, which lives as long as the holder keeps it open.
#include "bootloader_lock.h"

#include "error_report.h"
#include "platform_text.h"
#include "program_dirs.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace zemro::isp {

namespace {

constexpr DWORD HOLDER_BYTES = 512;

std::wstring mutex_name() { return L"Global\\" + utf16_from_utf8(bootloader_lock_name()); }
std::wstring holder_name(const wchar_t* space) {
    return space + utf16_from_utf8(bootloader_lock_name()) + L".holder";
}

// The system's own words, as one finished sentence.
std::string system_reason(DWORD error) {
    std::string text = std::system_category().message(static_cast<int>(error));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(error);
    if (text.back() != '.') text += '.';
    return text;
}

[[noreturn]] void cannot_lock(DWORD error) {
    raise<ISPError>("Could not take the lock that keeps other programs away from the unit (" +
                    utf8_from_utf16(mutex_name()) + "): " + system_reason(error) +
                    " Nothing was written.");
}

// Every user may wait on the mutex and read the holder's name: the lock is shared by all of them.
class OpenToEveryone {
public:
    OpenToEveryone() {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor_, nullptr))
            cannot_lock(GetLastError());
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~OpenToEveryone() { LocalFree(descriptor_); }
    OpenToEveryone(const OpenToEveryone&) = delete;
    OpenToEveryone& operator=(const OpenToEveryone&) = delete;
    SECURITY_ATTRIBUTES* get() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The holder's record, "pid name", from the global mapping, or the session's own when the holder
// was not allowed to create a global one.
std::string holder() {
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        HANDLE map = OpenFileMappingW(FILE_MAP_READ, FALSE, holder_name(space).c_str());
        if (!map) continue;
        std::string text;
        if (const void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0, HOLDER_BYTES)) {
            const char* chars = static_cast<const char*>(view);
            text.assign(chars, strnlen(chars, HOLDER_BYTES));
            UnmapViewOfFile(view);
        }
        CloseHandle(map);
        const std::size_t space_at = text.find(' ');
        if (space_at == std::string::npos || space_at == 0 || space_at + 1 == text.size()) continue;
        const std::string pid = text.substr(0, space_at);
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string name = text.substr(space_at + 1);
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        return name + " (process " + pid + ")";
    }
    return {};
}

}  // namespace

struct BootloaderLock::Held {
    HANDLE mutex = nullptr;
    bool owned = false;
    HANDLE record = nullptr;
    ~Held() {
        if (record) CloseHandle(record);
        if (owned) ReleaseMutex(mutex);
        if (mutex) CloseHandle(mutex);
    }
};

BootloaderLock::BootloaderLock() : held_(std::make_unique<Held>()) {
    OpenToEveryone everyone;
    held_->mutex = CreateMutexW(everyone.get(), FALSE, mutex_name().c_str());
    if (!held_->mutex) cannot_lock(GetLastError());
    switch (WaitForSingleObject(held_->mutex, 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // its last holder ended without giving it back
            held_->owned = true;
            break;
        case WAIT_TIMEOUT: raise<BootloaderBusy>(lock_busy_text(holder()));
        default: cannot_lock(GetLastError());
    }

    // Ours now: say who holds it. A user without the right to create global objects keeps the
    // record in the session's namespace, where the programs of that session still read it.
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        held_->record = CreateFileMappingW(INVALID_HANDLE_VALUE, everyone.get(), PAGE_READWRITE, 0,
                                           HOLDER_BYTES, holder_name(space).c_str());
        if (held_->record) break;
    }
    if (!held_->record) return;  // the lock holds without it; the next program names nobody
    if (void* view = MapViewOfFile(held_->record, FILE_MAP_WRITE, 0, 0, HOLDER_BYTES)) {
        std::string me = std::to_string(GetCurrentProcessId()) + " " +
                         utf8_from_path(executable_path().filename());
        me.resize(std::min<std::size_t>(me.size(), HOLDER_BYTES - 1));
        std::memset(view, 0, HOLDER_BYTES);
        std::memcpy(view, me.data(), me.size());
        UnmapViewOfFile(view);
    }
}

BootloaderLock::~BootloaderLock() = default;

std::string bootloader_lock_place() { return utf8_from_utf16(mutex_name()); }

}  // namespace zemro::isp
