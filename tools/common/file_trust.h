// Whether a file may decide what is written to a unit. The update address and the bench
// flasher's default image come from files; a file that another account can change would let that
// account choose the firmware. So such a file counts only when it belongs to the person running
// the program or to the administrator, and no other account can change it or any folder on the
// way to it, links included (as OpenSSH checks authorized_keys with StrictModes).
//
// POSIX: every entry from / down to the file, and every symbolic link on the way and what it
// leads to, belongs to the person or to root; none is writable by others, except a folder with
// the sticky bit, in which others cannot rename or remove what is not theirs; none is writable by
// its group, except when that group's only member is the entry's owner, or the entry and its
// group are root's. Windows: every entry belongs to the person, SYSTEM, Administrators or
// TrustedInstaller, and no allow entry of its access list lets another account write it, remove
// it, or change its access or owner (for a folder: remove what is in it; adding to it is like
// the sticky folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace zemro {

// Why another account could change the file or folder at `path`, as the end of a sentence that
// names the entry at fault ("it belongs to the account 4343, not to you or to root."); empty
// when only the person running the program and the administrator can. A path that cannot be
// looked at fails with the system's reason. The file is expected to exist: look first.
std::string why_untrusted(const std::filesystem::path& path);

#ifdef _WIN32
// The decision for one entry from its security descriptor (a SECURITY_DESCRIPTOR with owner and
// access list) for the account `person` (a SID), as the setup makes it for its own folder and the
// tests make it for descriptors of their own; `subject` names the entry in the reason ("it").
std::string why_descriptor_untrusted(const void* descriptor, const void* person, bool folder,
                                     const std::string& subject);
// The account (a SID) that runs this program, kept in the memory of `buffer`; null when it
// cannot be read.
void* running_account(std::vector<unsigned char>& buffer);
#else
// The same for the person with the account `person` rather than the one running the program.
std::string why_untrusted(const std::filesystem::path& path, uid_t person);
#endif

// Whether the entry at `path` itself (a link not followed) belongs to the person running the
// program.
bool belongs_to_the_person(const std::filesystem::path& path);

// The line that a program shows for a file it passes over for that reason:
// "passed over <path>: <why>", the path shown as shown_path shows it.
std::string passed_over_line(const std::filesystem::path& path, const std::string& why);

}  // namespace zemro
