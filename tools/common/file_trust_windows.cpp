// Who can change a file on Windows: the owner and the access list of every entry on its way from
// the drive's root, links and junctions followed to where they lead.
#include "file_trust.h"

#include "platform_text.h"
#include "text_helpers.h"

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace zemro {

namespace {

// As many links as one path may pass through.
constexpr int MOST_LINKS = 32;

// The rights that let an account put other bytes where the program reads: write or append to the
// file, remove or rename it, or give itself those rights by changing the access list or the
// owner. A folder's own write rights only add entries, whose owners are checked in turn (as a
// sticky folder on POSIX); removing what is in it is what counts there.
constexpr ACCESS_MASK CHANGES_A_FILE = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC |
                                       WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr ACCESS_MASK CHANGES_A_FOLDER =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// Frees what the system allocated with LocalAlloc.
struct LocalMemory {
    void* p = nullptr;
    ~LocalMemory() {
        if (p) LocalFree(p);
    }
};

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type); }

// NT SERVICE\TrustedInstaller, which owns the system's own files.
bool is_trusted_installer(PSID sid) {
    LocalMemory installer;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                &installer.p))
        return false;
    return EqualSid(sid, installer.p);
}

bool is_administration(PSID sid, PSID person) {
    return EqualSid(sid, person) || is_well_known(sid, WinLocalSystemSid) ||
           is_well_known(sid, WinBuiltinAdministratorsSid) || is_trusted_installer(sid);
}

// The owner's own rights (OWNER RIGHTS, and CREATOR OWNER where it is not only inherited) go to
// the owner, who was checked already.
bool stands_for_owner(PSID sid) {
    return is_well_known(sid, WinCreatorOwnerRightsSid) || is_well_known(sid, WinCreatorOwnerSid);
}

// How an account or group is named in a reason: DOMAIN\\name, else its SID.
std::string account_text(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD name_size = 256, domain_size = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
        const std::wstring full =
            domain_size ? std::wstring(domain) + L"\\" + std::wstring(name) : std::wstring(name);
        return printable_text(utf8_from_utf16(full));
    }
    LocalMemory text;
    if (ConvertSidToStringSidW(sid, reinterpret_cast<LPWSTR*>(&text.p)))
        return "the account " + utf8_from_utf16(static_cast<const wchar_t*>(text.p));
    return "an account whose name cannot be read";
}

// `path` as a plain Windows path, without the "\\?\" that GetFinalPathNameByHandleW puts first.
fs::path plain(std::wstring path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

enum class Seen { target, folder_above, link };

std::string subject_of(Seen seen, const fs::path& path) {
    switch (seen) {
        case Seen::target: return "it";
        case Seen::folder_above: return "the folder " + shown_path(path) + " above it";
        case Seen::link: return "the link " + shown_path(path) + " on the way to it";
    }
    return {};
}

// The owner of the link or junction at `path` itself, not of where it leads.
std::string why_link(const fs::path& path, PSID person) {
    HANDLE h = CreateFileW(
        path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return shown_path(path) + " cannot be looked at: " + system_error_sentence(GetLastError());
    PSID owner = nullptr;
    LocalMemory descriptor;
    const DWORD got = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                      nullptr, nullptr, nullptr, &descriptor.p);
    CloseHandle(h);
    if (got != ERROR_SUCCESS)
        return shown_path(path) + " cannot be looked at: " + system_error_sentence(got);
    if (!owner || !is_administration(owner, person))
        return subject_of(Seen::link, path) + " belongs to " +
               (owner ? account_text(owner) : std::string("no account")) +
               ", not to you or the administrator.";
    return {};
}

// Where the link or junction at `path` leads, as a plain path.
std::optional<fs::path> where_it_leads(const fs::path& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring final(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= final.size()) return std::nullopt;
    final.resize(n);
    return plain(final);
}

std::string why_path(const fs::path& path, PSID person, int links) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec) return "it cannot be looked at: " + ec.message() + ".";
    std::vector<fs::path> parts;
    for (const fs::path& part : absolute.relative_path())
        if (!part.empty() && part != ".") parts.push_back(part);

    fs::path at = absolute.root_path();
    for (std::size_t i = 0; i <= parts.size(); ++i) {
        if (i > 0) at /= parts[i - 1];
        const bool last = i == parts.size();
        const DWORD attributes = GetFileAttributesW(at.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return (last ? std::string("it") : shown_path(at)) +
                   " cannot be looked at: " + system_error_sentence(GetLastError());
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (std::string why = why_link(at, person); !why.empty()) return why;
            if (++links > MOST_LINKS) return "it is reached through too many links.";
            const std::optional<fs::path> leads = where_it_leads(at);
            if (!leads) return shown_path(at) + " leads nowhere that can be looked at.";
            fs::path rest = *leads;
            for (std::size_t j = i; j < parts.size(); ++j) rest /= parts[j];
            return why_path(rest, person, links);
        }
        LocalMemory descriptor;
        const DWORD got = GetNamedSecurityInfoW(
            at.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            nullptr, nullptr, nullptr, nullptr, &descriptor.p);
        if (got != ERROR_SUCCESS)
            return (last ? std::string("it") : shown_path(at)) +
                   " cannot be looked at: " + system_error_sentence(got);
        const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        if (std::string why =
                why_descriptor_untrusted(descriptor.p, person, folder,
                                         subject_of(last ? Seen::target : Seen::folder_above, at));
            !why.empty())
            return why;
    }
    return {};
}

}  // namespace

std::string why_descriptor_untrusted(const void* descriptor, const void* person, bool folder,
                                     const std::string& subject) {
    auto* sd = const_cast<PSECURITY_DESCRIPTOR>(descriptor);
    PSID me = const_cast<PSID>(person);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner)
        return subject + " has no owner that can be read.";
    if (!is_administration(owner, me))
        return subject + " belongs to " + account_text(owner) +
               ", not to you or the administrator.";
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted))
        return subject + " has an access list that cannot be read.";
    // No access list at all lets every account do everything.
    if (!present || !dacl) return "every account may change " + subject + ".";
    const ACCESS_MASK changes = folder ? CHANGES_A_FOLDER : CHANGES_A_FILE;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        // Entries that deny take nothing away here: whoever any entry allows counts, also one
        // that allows under a condition.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        // An entry only for what is made inside does not apply to the entry itself.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
        PSID who = const_cast<DWORD*>(&ace->SidStart);
        if (!(ace->Mask & changes) || is_administration(who, me) || stands_for_owner(who)) continue;
        if (is_well_known(who, WinWorldSid) || is_well_known(who, WinAuthenticatedUserSid) ||
            is_well_known(who, WinBuiltinUsersSid))
            return "every account may change " + subject + ".";
        return account_text(who) + " may change " + subject + ".";
    }
    return {};
}

bool belongs_to_the_person(const fs::path& path) {
    std::vector<BYTE> buffer;
    PSID person = running_account(buffer);
    HANDLE h = CreateFileW(
        path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!person || h == INVALID_HANDLE_VALUE) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return false;
    }
    PSID owner = nullptr;
    LocalMemory descriptor;
    const DWORD got = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                      nullptr, nullptr, nullptr, &descriptor.p);
    CloseHandle(h);
    return got == ERROR_SUCCESS && owner && EqualSid(owner, person);
}

std::string why_untrusted(const fs::path& path) {
    std::vector<BYTE> buffer;
    PSID person = running_account(buffer);
    if (!person) return "the account that runs this program cannot be told.";
    return why_path(path, person, 0);
}

void* running_account(std::vector<unsigned char>& buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    const bool ok = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return ok ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

}  // namespace zemro
