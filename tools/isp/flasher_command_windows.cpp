#include "flasher_command.h"

#include "platform_text.h"
#include "program_dirs.h"

namespace zemro::isp {

std::string bench_flasher_command() {
    return shell_word(utf8_from_path(executable_path().parent_path() / "zemro-isp.exe"));
}

std::string shell_word(const std::string& word) {
    // The characters that the command prompt takes for its own outside double quotes (and a
    // quote, which the program's own reading of its command line takes as one).
    if (!word.empty() && word.find_first_of(" \t&()[]{}^=;!'+,`~<>|\"") == std::string::npos)
        return word;
    // Inside double quotes the command prompt passes everything on. The program reads a quote
    // inside as one when a backslash stands before it, and the backslashes just before a quote,
    // the closing one included, are doubled. Windows allows no quote in a file name.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

}  // namespace zemro::isp
