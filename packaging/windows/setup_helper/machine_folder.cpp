/*
 * Takes over a machine-wide folder for administrators and puts a one-line settings file into it.
 * prepare_machine_folder checks what stands at the path, renames it aside if it fails, makes the
 * folder or resets its access, and only then checks the entries inside, when the new access list
 * already governs who may add more. write_machine_address relies on that having succeeded, since
 * it does not check the folder itself. Failures travel up as sentences in the returned string,
 * where empty means success, while the log receives only what was done.
 */
#include "machine_folder.h"

#include "file_trust.h"
#include "platform_text.h"

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace zemro::setup {

namespace {

// The access list of FOLDER_ACCESS, freed with the object.
class FolderAccess {
public:
    // If the conversion fails, dacl_ stays null, and prepare_machine_folder tests for that before
    // it touches the disk.
    FolderAccess() {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(FOLDER_ACCESS, SDDL_REVISION_1,
                                                                  &descriptor_, nullptr))
            return;
        BOOL present = FALSE, defaulted = FALSE;
        GetSecurityDescriptorDacl(descriptor_, &present, &dacl_, &defaulted);
    }
    ~FolderAccess() { LocalFree(descriptor_); }
    // A copy would free the same descriptor twice.
    FolderAccess(const FolderAccess&) = delete;
    FolderAccess& operator=(const FolderAccess&) = delete;

    PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }
    PACL dacl() const { return dacl_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    // Points into the memory of descriptor_, so it is not freed by itself and is valid only as
    // long as this object.
    PACL dacl_ = nullptr;
};

// Why the entry at `path` cannot stay: a link or junction, or one that another account owns or
// may change; empty when it may. Links are never followed.
std::string why_aside(const fs::path& path, PSID setup) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "it cannot be looked at: " + system_error_sentence(GetLastError());
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "it is a link or a junction, which may lead anywhere.";
    // READ_CONTROL is enough to read owner and access list. Backup semantics are needed to open a
    // directory, and the reparse flag opens a link itself should one have replaced the entry since
    // the attributes were read.
    HANDLE h = CreateFileW(
        path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "it cannot be looked at: " + system_error_sentence(GetLastError());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got =
        GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &descriptor);
    CloseHandle(h);
    if (got != ERROR_SUCCESS) return "it cannot be looked at: " + system_error_sentence(got);
    std::string why =
        why_descriptor_untrusted(descriptor, setup, attributes & FILE_ATTRIBUTE_DIRECTORY, "it");
    // GetSecurityInfo allocated the descriptor, so it is freed here, after the verdict has been
    // taken from it.
    LocalFree(descriptor);
    return why;
}

// Renames `path` to a name beside it that nothing uses: "<name>.moved-aside", "-2", ...
std::string move_aside(const fs::path& path, const std::string& why, const LogFn& log) {
    // Tries up to 999 names: for "a.js", first "a.js.moved-aside", then "a.js.moved-aside-2".
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path;
        aside += n == 1 ? L".moved-aside" : L".moved-aside-" + std::to_wstring(n);
        // Without the replace flag a taken name makes the move fail, so nothing moved aside
        // earlier is overwritten.
        if (MoveFileExW(path.c_str(), aside.c_str(), 0)) {
            log("moved aside " + shown_path(path) + ", since " + why + " It is now " +
                shown_path(aside) + ".");
            return {};
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            return shown_path(path) +
                   " could not be moved aside: " + system_error_sentence(GetLastError());
    }
    return shown_path(path) + " could not be moved aside: every name beside it is taken.";
}

}  // namespace

std::string prepare_machine_folder(const fs::path& folder, const LogFn& log) {
    std::vector<BYTE> buffer;
    // The account that runs the setup, an administrator.
    PSID setup = running_account(buffer);
    const FolderAccess access;
    if (!setup || !access.dacl()) return "The setup's own account or access list cannot be read.";

    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        std::string why = why_aside(folder, setup);
        // A plain file must go even if its owner is acceptable: CreateDirectoryW reports
        // ERROR_ALREADY_EXISTS for a file too, which is accepted below.
        if (why.empty() && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) why = "it is not a folder.";
        if (!why.empty())
            if (std::string failed = move_aside(folder, why, log); !failed.empty()) return failed;
    }
    // Passing the descriptor at creation leaves no moment in which the new folder has the access
    // inherited from its parent.
    SECURITY_ATTRIBUTES made{sizeof made, access.descriptor(), FALSE};
    if (!CreateDirectoryW(folder.c_str(), &made) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "The folder " + shown_path(folder) +
               " could not be made: " + system_error_sentence(GetLastError());
    // A folder that was there keeps nothing of the access it had, and what it holds takes the
    // new access unless it has its own.
    std::wstring name = folder.wstring();
    const DWORD set =
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, access.dacl(), nullptr);
    if (set != ERROR_SUCCESS)
        return "The access of " + shown_path(folder) +
               " could not be set: " + system_error_sentence(set);

    // The paths are gathered first, because renaming entries during the listing could change what
    // the iterator returns.
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        entries.push_back(entry.path());
    if (ec) return "The folder " + shown_path(folder) + " cannot be read: " + ec.message() + ".";
    for (const fs::path& entry : entries) {
        const std::wstring leaf = entry.filename().wstring();
        // Otherwise each run could rename these again, to "a.js.moved-aside.moved-aside" and so
        // on.
        if (leaf.find(L".moved-aside") != std::wstring::npos) continue;
        if (std::string why = why_aside(entry, setup); !why.empty())
            if (std::string failed = move_aside(entry, why, log); !failed.empty()) return failed;
    }
    return {};
}

// Inserts `url` unescaped, so the caller must have refused quotes, backslashes and control
// characters, as write_machine_address does.
std::string machine_address_text(const std::string& url) {
    return "// The update address of ZEMRO Firmware Update for every person of this machine, "
           "written by its setup.\r\nZEMRO_UPDATE_URL = \"" +
           url + "\";\r\n";
}

// The character check casts to unsigned because, where char is signed, UTF-8 bytes from 0x80 up
// would be negative and count as control characters.
std::string write_machine_address(const fs::path& folder, const std::string& url,
                                  const LogFn& log) {
    // The value stands in a JavaScript string of one line.
    for (const char c : url)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return "The update address may hold no double quote, backslash or control character.";
    const fs::path target = folder / CONFIG_FILE;
    fs::path made = target;
    made += L".new-" + std::to_wstring(GetCurrentProcessId());
    // A leftover of the same name would make CREATE_NEW fail; usually there is none, so the result
    // is ignored.
    DeleteFileW(made.c_str());
    HANDLE h = CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return shown_path(made) + " could not be made: " + system_error_sentence(GetLastError());
    const std::string text = machine_address_text(url);
    DWORD written = 0;
    // A short write counts as failure, and the data is flushed before the file takes its final
    // name.
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(h);
    // Kept now, as the calls that follow may change the last error.
    const DWORD error = GetLastError();
    // The handle shares nothing, so it must be closed before the file can be deleted or renamed.
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(made.c_str());
        return shown_path(made) + " could not be written: " + system_error_sentence(error);
    }
    // The old file stays whole until this rename replaces it.
    if (!MoveFileExW(made.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moved = GetLastError();
        DeleteFileW(made.c_str());
        return shown_path(target) + " could not be written: " + system_error_sentence(moved);
    }
    log("wrote the update address " + url + " into " + shown_path(target) + ".");
    return {};
}

}  // namespace zemro::setup
