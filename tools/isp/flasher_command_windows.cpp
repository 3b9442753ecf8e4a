#include "flasher_command.h"

#include "platform_text.h"
#include "program_dirs.h"

namespace zemro::isp {

std::string bench_flasher_command() {
    const std::string path = utf8_from_path(executable_path().parent_path() / "zemro-isp.exe");
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace zemro::isp
