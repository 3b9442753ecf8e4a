// What the window takes from the command line.
#pragma once

#include <string>

namespace zemro::model {

struct WindowArgs {
    bool dry_run = false;  // the write job stops before the first byte is written
    std::string demo;      // a demo state to show instead of checking; empty for none
};

}  // namespace zemro::model
