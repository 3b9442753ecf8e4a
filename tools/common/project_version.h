// The project's version, as the build (CMake's project()) names it.
#pragma once

#include <string_view>

namespace zemro {

extern const std::string_view PROJECT_VERSION;  // "1.0.0"

}  // namespace zemro
