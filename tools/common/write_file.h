// Writing a whole file so that it is either written completely or not changed at all.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace zemro {

// Writes `content` to `path`, replacing what it held. The bytes go into a new file beside it,
// which takes the place of `path` only once every byte is written and on the disk; on any
// failure that file is removed again and `path` keeps its earlier content. The new file has the
// usual access (NewFileAccess below). A symbolic link is followed, so the file it names is
// replaced. Something other than a regular file at `path` (a folder, a FIFO, a device) is refused
// untouched.
// Returns why the file could not be written, as a finished sentence, or an empty text.
std::string write_whole_file(const std::filesystem::path& path, std::string_view content);

// Who may read and write the new file.
enum class NewFileAccess {
    // As any file the person saves: read and write for all less the umask, or, in place of a
    // regular file, that file's read, write and execute bits. Set-user-id, set-group-id and
    // sticky bits are never passed on.
    usual,
    // The owner alone (0600), whatever stood at the name: for a file that may hold paths and
    // command lines. Windows has no such bits; the file takes the folder's access there.
    owner_only,
};

// Opens a new file at `path` for writing, made new and private: never through a link, never over
// a file that is not the person's (a regular file of the person's own that stands there is
// removed first), created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW; CREATE_NEW on Windows),
// read and written by its owner alone (0600; on Windows the folder's access). For a file that a
// program writes line by line while it runs. Returns the open file, or null with the reason in
// the system's style in `why` ("It is a symbolic link, which is never followed").
std::FILE* create_private_file(const std::filesystem::path& path, std::string& why);

// The same write without looking at what stands at `target` first: the new file takes the place
// of whatever is there, and a link there is replaced rather than followed. For a folder that
// others may write to, where a planted link must not lead the bytes into another file.
std::string replace_with_new_file(const std::filesystem::path& target, std::string_view content,
                                  NewFileAccess access);

}  // namespace zemro
