// The options record: what the person asked for on the command line, which the start-up reads
// and hands whole to the window, and which the write flow consults for a dry run.
#pragma once

#include <string>

namespace zemro::update {

struct Options {
    bool dry_run = false;   // everything except the write
    std::string demo;       // a demo state to show instead of checking; empty for none
    bool selftest = false;  // run the self-check only
};

}  // namespace zemro::update
