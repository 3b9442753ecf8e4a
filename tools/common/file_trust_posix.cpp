// Who can change a file on Linux: the owner and mode of every entry on its way from /, links
// followed one by one, as the kernel follows them.
#include "file_trust.h"

#include "platform_text.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace zemro {

namespace {

// As many links as the kernel follows in one path.
constexpr int MOST_LINKS = 40;

std::string account_name(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return std::string("the account ") + pw->pw_name;
    return "the account " + std::to_string(uid);
}

std::string group_name(gid_t gid) {
    if (const group* gr = ::getgrgid(gid)) return std::string("the group ") + gr->gr_name;
    return "the group " + std::to_string(gid);
}

// Whether `owner` is the only account in the group `gid`, as its primary group or as a listed
// member: such a group (a user's private group) lets no one else write.
bool group_of_owner_alone(gid_t gid, uid_t owner) {
    const group* gr = ::getgrgid(gid);
    const passwd* pw = ::getpwuid(owner);
    if (!gr || !pw) return false;
    const std::string owner_name = pw->pw_name;
    for (char** member = gr->gr_mem; member && *member; ++member)
        if (owner_name != *member) return false;
    bool owner_in_it = pw->pw_gid == gid || (gr->gr_mem && gr->gr_mem[0]);
    ::setpwent();
    while (const passwd* other = ::getpwent()) {
        if (other->pw_gid != gid) continue;
        if (other->pw_uid != owner) {
            ::endpwent();
            return false;
        }
        owner_in_it = true;
    }
    ::endpwent();
    return owner_in_it;
}

// What an entry is called in a reason: "it" for the file asked about, else the folder or link on
// the way to it.
struct Entry {
    fs::path path;
    enum class Kind { target, folder_above, link } kind;

    std::string subject() const {
        switch (kind) {
            case Kind::target: return "it";
            case Kind::folder_above: return "the folder " + shown_path(path) + " above it";
            case Kind::link: return "the link " + shown_path(path) + " on the way to it";
        }
        return {};
    }
};

// Why another account could change this one entry; empty when no one can but its owner, who is
// the person or root.
std::string why_entry(const Entry& entry, const struct stat& st, uid_t person) {
    if (st.st_uid != person && st.st_uid != 0) {
        return entry.subject() + " belongs to " + account_name(st.st_uid) +
               ", not to you or to root.";
    }
    // A link's own mode means nothing: only its owner and root can remove or replace it.
    if (S_ISLNK(st.st_mode)) return {};
    const bool sticky_folder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if ((st.st_mode & S_IWOTH) && !sticky_folder)
        return "every account may change " + entry.subject() + ".";
    if ((st.st_mode & S_IWGRP) && !sticky_folder && !(st.st_uid == 0 && st.st_gid == 0) &&
        !group_of_owner_alone(st.st_gid, st.st_uid))
        return "the members of " + group_name(st.st_gid) + " may change " + entry.subject() + ".";
    return {};
}

// The path's parts in order, without the root.
std::deque<fs::path> parts_of(const fs::path& p) {
    std::deque<fs::path> parts;
    for (const fs::path& part : p.relative_path()) parts.push_back(part);
    return parts;
}

}  // namespace

std::string why_untrusted(const fs::path& path, uid_t person) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return "it cannot be looked at: " + ec.message() + ".";

    // The walk keeps `at`, the real folder reached so far, and the parts still to go; a link's
    // target goes in front of them, from / when it is absolute.
    fs::path at = "/";
    std::deque<fs::path> rest = parts_of(absolute);
    int links = 0;
    bool root_checked = false;
    while (true) {
        if (!root_checked) {
            struct stat st {};
            if (::lstat("/", &st) != 0)
                return std::string("the folder / cannot be looked at: ") + std::strerror(errno) +
                       ".";
            const Entry entry{"/", rest.empty() ? Entry::Kind::target : Entry::Kind::folder_above};
            if (std::string why = why_entry(entry, st, person); !why.empty()) return why;
            root_checked = true;
        }
        if (rest.empty()) return {};
        const fs::path part = rest.front();
        rest.pop_front();
        if (part == "." || part.empty()) continue;
        if (part == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0)
            return (rest.empty() ? std::string("it") : shown_path(next)) +
                   " cannot be looked at: " + std::strerror(errno) + ".";
        const bool last = rest.empty();
        Entry entry{next, S_ISLNK(st.st_mode) ? Entry::Kind::link
                          : last              ? Entry::Kind::target
                                              : Entry::Kind::folder_above};
        if (std::string why = why_entry(entry, st, person); !why.empty()) return why;
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        if (++links > MOST_LINKS) return "it is reached through too many symbolic links.";
        const fs::path target = fs::read_symlink(next, ec);
        if (ec) return shown_path(next) + " cannot be read: " + ec.message() + ".";
        std::deque<fs::path> ahead = parts_of(target);
        ahead.insert(ahead.end(), rest.begin(), rest.end());
        rest = std::move(ahead);
        if (target.is_absolute()) {
            at = "/";
            root_checked = false;
        }
        // What the link leads to is checked as the folder or file it stands for.
    }
}

std::string why_untrusted(const fs::path& path) { return why_untrusted(path, ::geteuid()); }

bool belongs_to_the_person(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace zemro
