// How messages name the command that starts the bench flasher, so that a person can copy it.
#pragma once

#include <string>

namespace zemro::isp {

// On Linux the installed program is on PATH: "zemro-isp". On Windows the install folder is not,
// so the command is the full path of zemro-isp.exe in the folder of the running program (the
// bench flasher itself, or the updater installed beside it), quoted as the command prompt takes
// it.
std::string bench_flasher_command();

// `word` (a path, say) as one word of a command line that the person pastes into the shell of
// their system, which gets back exactly `word`: quoted for a POSIX shell on Linux, for the
// command prompt on Windows, and as it is where nothing in it needs quoting.
std::string shell_word(const std::string& word);

}  // namespace zemro::isp
