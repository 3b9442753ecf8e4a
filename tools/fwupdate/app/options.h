// The updater's command line.
#pragma once

#include <optional>
#include <string>

namespace zemro::app {

// The options record: what the person asked for on the command line. The start-up reads
// `selftest` and hands the rest to the window.
struct Options {
    bool dry_run = false;   // everything except the write
    std::string demo;       // a demo state to show instead of checking; empty for none
    bool selftest = false;  // run the self-check only
};

struct ParsedCommandLine {
    std::optional<Options> options;  // set when the program goes on
    int exit_status = 0;  // otherwise: 0 after the help or version text, 2 for a bad command line
};

// Reads the command line. Help and --version go to standard output; a bad command line puts the
// usage line and the error on standard error.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace zemro::app
