// Where the bench flasher finds an image when none is named: the newest ".bin" in
// vendor/firmware under the source tree's root. The image decides what is written to the unit,
// so the folder and the image count only when no other account can change them (file_trust.h):
// whoever could plant an image there, or set its time, would choose the firmware.
#pragma once

#include "isp.h"

#include <filesystem>
#include <optional>

namespace zemro::bench_flasher {

// The newest entry of ROOT/vendor/firmware whose name ends in ".bin" in any letter case, in the
// directory's own order with the first of equal times winning; nothing when the folder is
// missing or holds none. Entries are not tested for being files: a folder named like an image
// counts, and the caller finds out that it cannot be read. A folder or an entry that another
// account could change is passed over with one line to `passed_over` naming it and the reason.
std::optional<std::filesystem::path> newest_firmware(const std::filesystem::path& root,
                                                     const isp::LogFn& passed_over = {});

// The same under the running program's ROOT.
std::optional<std::filesystem::path> newest_firmware(const isp::LogFn& passed_over = {});

}  // namespace zemro::bench_flasher
