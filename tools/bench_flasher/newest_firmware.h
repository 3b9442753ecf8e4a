// Where the bench flasher finds an image when none is named: the newest ".bin" in
// vendor/firmware under the source tree's root.
#pragma once

#include <filesystem>
#include <optional>

namespace zemro::bench_flasher {

// The newest entry of ROOT/vendor/firmware whose name ends in ".bin" in any letter case, in the
// directory's own order with the first of equal times winning; nothing when the folder is
// missing or holds none. Entries are not tested for being files: a folder named like an image
// counts, and the caller finds out that it cannot be read.
std::optional<std::filesystem::path> newest_firmware(const std::filesystem::path& root);

// The same under the running program's ROOT.
std::optional<std::filesystem::path> newest_firmware();

}  // namespace zemro::bench_flasher
