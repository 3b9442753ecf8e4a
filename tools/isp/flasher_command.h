// How messages name the command that starts the bench flasher, so that a person can copy it.
#pragma once

#include <string>

namespace zemro::isp {

// On Linux the installed program is on PATH: "zemro-isp". On Windows the install folder is not,
// so the command is the full path of zemro-isp.exe in the folder of the running program (the
// bench flasher itself, or the updater installed beside it), in double quotes when it holds a
// space, as the command prompt takes it.
std::string bench_flasher_command();

}  // namespace zemro::isp
