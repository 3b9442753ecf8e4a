// What --version tells besides the updater's own version: the libraries it runs with.
#pragma once

#include <string>

namespace zemro::app {

// "Qt 6.4.2\nlibcurl 7.88.1 (OpenSSL/3.0.15)": the versions loaded at run time, which may differ
// from those the program was built against; a build without the Qt window (on Windows, or without
// a window) has no Qt line. No line break at the end.
std::string library_versions();

}  // namespace zemro::app
