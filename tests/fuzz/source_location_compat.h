// Clang 14 lacks the builtin that libstdc++ 12 needs for std::source_location, so its header
// declares nothing there. The fuzz build includes this first: the experimental class reads the
// same file, line and function through builtins that clang 14 has.
#pragma once

#include <experimental/source_location>

namespace std {
using source_location = std::experimental::source_location;
}
