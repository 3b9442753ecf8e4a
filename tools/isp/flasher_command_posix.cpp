#include "flasher_command.h"

namespace zemro::isp {

std::string bench_flasher_command() { return "zemro-isp"; }

}  // namespace zemro::isp
