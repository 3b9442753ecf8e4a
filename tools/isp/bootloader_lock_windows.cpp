// The bootloader lock on Windows: a named mutex in the global namespace, seen by every session and
// user. Windows releases a mutex whose owner died (the next owner sees it "abandoned", which is
// the same as free here). Every account may wait on the mutex and release it, nothing more: none
// may change its access or take it over. A mutex cannot say who owns it, so the holder writes its
// process id into a small named file mapping that it makes new, which lives as long as the holder
// keeps it open. A mapping of that name that someone else made is never written into, and the
// next program believes a mapping only when it is its own account's or the administrator's, and
// then takes the program's name from the process itself.
#include "bootloader_lock.h"

#include "error_report.h"
#include "platform_text.h"
#include "text_helpers.h"

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

namespace zemro::isp {

namespace {

constexpr DWORD HOLDER_BYTES = 64;

// What every account may do: wait on the mutex and release it; read the holder's record and who
// made it.
constexpr const wchar_t* MUTEX_ACCESS =
    L"D:(A;;0x00100001;;;WD)";  // SYNCHRONIZE, MUTEX_MODIFY_STATE
constexpr const wchar_t* RECORD_ACCESS =
    L"D:(A;;0x00020004;;;WD)";  // READ_CONTROL, SECTION_MAP_READ

std::wstring mutex_name() { return L"Global\\" + utf16_from_utf8(LOCK_NAME); }
std::wstring holder_name(const wchar_t* space) {
    return space + utf16_from_utf8(LOCK_NAME) + L".holder";
}

[[noreturn]] void cannot_lock(DWORD error) {
    raise<ISPError>("Could not take the lock that keeps other programs away from the unit (" +
                    utf8_from_utf16(mutex_name()) + "): " + system_error_sentence(error) +
                    " Nothing was written.");
}

// Security attributes made from an SDDL text, for objects that every account shares.
class SharedAccess {
public:
    explicit SharedAccess(const wchar_t* sddl) {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                  &descriptor_, nullptr))
            cannot_lock(GetLastError());
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~SharedAccess() { LocalFree(descriptor_); }
    SharedAccess(const SharedAccess&) = delete;
    SharedAccess& operator=(const SharedAccess&) = delete;
    SECURITY_ATTRIBUTES* get() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// One piece of this process's token (TokenUser, TokenOwner), in `buffer`.
PSID token_sid(TOKEN_INFORMATION_CLASS what, std::vector<BYTE>& buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    buffer.resize(size);
    const bool ok = size && GetTokenInformation(token, what, buffer.data(), size, &size);
    CloseHandle(token);
    if (!ok) return nullptr;
    // TOKEN_USER and TOKEN_OWNER both begin with the SID's pointer.
    return what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                             : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
}

// Whether the object behind `handle` was made by this account (as the owner that its objects
// get) or by the administrator: only then is what it says believed.
bool made_by_us_or_the_administrator(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> user_buffer, owner_buffer;
    PSID user = token_sid(TokenUser, user_buffer);
    PSID default_owner = token_sid(TokenOwner, owner_buffer);
    const bool trusted = owner && ((user && EqualSid(owner, user)) ||
                                   (default_owner && EqualSid(owner, default_owner)) ||
                                   IsWellKnownSid(owner, WinLocalSystemSid) ||
                                   IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    LocalFree(descriptor);
    return trusted;
}

// The program that runs as process `pid`, as the system knows it: "zemro-isp.exe (process 4242)";
// empty when there is no such process or its file cannot be told.
std::string program_of(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    const bool named = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);
    if (!named) return {};
    path.resize(size);
    return shown_path(std::filesystem::path(path).filename()) + " (process " + std::to_string(pid) +
           ")";
}

// The holder from its record in the global mapping, or the session's own when the holder was
// not allowed to create a global one.
std::string holder() {
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        HANDLE map =
            OpenFileMappingW(FILE_MAP_READ | READ_CONTROL, FALSE, holder_name(space).c_str());
        if (!map) continue;
        std::string text;
        if (made_by_us_or_the_administrator(map)) {
            if (const void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0, HOLDER_BYTES)) {
                const char* chars = static_cast<const char*>(view);
                text.assign(chars, strnlen(chars, HOLDER_BYTES));
                UnmapViewOfFile(view);
            }
        }
        CloseHandle(map);
        if (text.empty() || text.size() > 10 ||
            text.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (std::string program = program_of(static_cast<DWORD>(std::stoul(text)));
            !program.empty())
            return program;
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
    SharedAccess mutex_access(MUTEX_ACCESS);
    // Asks for no more than every account is given, so that a mutex that another program made
    // opens too.
    held_->mutex = CreateMutexExW(mutex_access.get(), mutex_name().c_str(), 0,
                                  SYNCHRONIZE | MUTEX_MODIFY_STATE);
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
    // record in the session's namespace, where the programs of that session still read it. A
    // mapping of that name that is already there is someone else's: it is left alone, and the
    // next program names nobody.
    SharedAccess record_access(RECORD_ACCESS);
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
        HANDLE made = CreateFileMappingW(INVALID_HANDLE_VALUE, record_access.get(), PAGE_READWRITE,
                                         0, HOLDER_BYTES, holder_name(space).c_str());
        if (made && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(made);
            return;
        }
        if (made) {
            held_->record = made;
            break;
        }
    }
    if (!held_->record) return;  // the lock holds without it; the next program names nobody
    if (void* view = MapViewOfFile(held_->record, FILE_MAP_WRITE, 0, 0, HOLDER_BYTES)) {
        const std::string me = std::to_string(GetCurrentProcessId());
        std::memset(view, 0, HOLDER_BYTES);
        std::memcpy(view, me.data(), me.size());
        UnmapViewOfFile(view);
    }
}

BootloaderLock::~BootloaderLock() = default;

std::string bootloader_lock_place() { return utf8_from_utf16(mutex_name()); }

}  // namespace zemro::isp
