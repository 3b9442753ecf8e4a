// The version a firmware file carries in its name.
#pragma once

#include <string>
#include <string_view>

namespace zemro::model {

// The first "V" or "v" in the base name that a dotted number of two to four parts follows gives
// that number: "fw-V1.2.3.bin" is 1.2.3, "dev1.2.bin" is 1.2; "V7.bin" and "1.2.3.bin" give "".
std::string version_in_file_name(std::string_view base_name);

}  // namespace zemro::model
