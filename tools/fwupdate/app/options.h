// The updater's command line.
#pragma once

#include "options_record.h"

#include <optional>

namespace zemro::app {

using update::Options;

struct ParsedCommandLine {
    std::optional<Options> options;  // set when the program goes on
    int exit_status = 0;  // otherwise: 0 after the help or version text, 2 for a bad command line
};

// Reads the command line. Help and --version go to standard output; a bad command line puts the
// usage line and the error on standard error.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace zemro::app
