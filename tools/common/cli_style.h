// The one look of both programs' command lines: the help text, the usage line that a bad
// command line repeats, and --version.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zemro {

// Gives `cli` the shared help layout (description, usage line, then the options, each line fitting
// an 80-column console), "-h, --help" and a "--version" flag whose text `version` makes when it is
// asked for.
void use_common_style(CLI::App& cli, std::function<std::string()> version);

// "usage: NAME [-h] [--version] [--firmware FIRMWARE] [--write]": every option that the help
// shows, in the order they were added, each with its value's name. A line that would not fit an
// 80-column console goes on in the next, under the first option.
std::string usage_line(const CLI::App& cli);

// What a bad command line prints on standard error: the usage line, then "NAME: error: WHY",
// each ending with a line break.
std::string command_line_error(const CLI::App& cli, const std::string& why);

// Reads `words` (the command line without the program's name, last word first, as CLI11 takes
// it). Prints the help or the version on standard output and ends with 0, or prints the error of
// a bad command line on standard error and ends with 2; returns nothing when the program goes on.
std::optional<int> parse_in_common_style(CLI::App& cli, std::vector<std::string> words);

// The error for a switch given a value in its own word ("--write=0", "--version=1"), or nothing.
// CLI11 would read such a value as the switch's setting, so that "--write=0" turned the write
// off; here a switch takes no value at all. `words` are in command-line order; a "--" ends the
// options.
std::optional<std::string> switch_given_a_value(const CLI::App& cli,
                                                const std::vector<std::string>& words);

// "NAME VERSION": the first line of both programs' --version.
std::string version_line(const CLI::App& cli);

}  // namespace zemro
