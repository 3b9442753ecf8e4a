// Writing a whole file so that it is either written completely or not changed at all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zemro {

// Writes `content` to `path`, replacing what it held. The bytes go into a new file beside it,
// which takes the place of `path` only once every byte is written and on the disk; on any
// failure that file is removed again and `path` keeps its earlier content. A symbolic link is
// followed, so the file it names is replaced. Something other than a regular file at `path` (a
// folder, a FIFO, a device) is refused untouched.
// Returns why the file could not be written, as a finished sentence, or an empty text.
std::string write_whole_file(const std::filesystem::path& path, std::string_view content);

}  // namespace zemro
