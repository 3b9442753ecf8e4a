// The bench flasher's command line and the reading of its number values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zemro::bench_flasher {

// The options as given; an empty value counts as not given.
struct FlasherOptions {
    std::string firmware;
    bool write = false;
    std::string expect_checksum;
    std::string vid;
    std::string pid;
    bool all = false;    // every bootloader on the bus at once
    bool watch = false;  // each unit as it arrives, until Ctrl+C or `count`
    std::string count;   // with `watch`: attempts after which the run ends
    std::string record;  // the file that gets one JSON line per attempt
};

struct ParsedFlasherCommandLine {
    std::optional<FlasherOptions> options;  // absent when the program ends at once
    int status = 0;  // 0 after the help or version text, 2 for a bad command line
};

// Parses the command line; help and --version go to standard output, usage errors to standard
// error.
ParsedFlasherCommandLine parse_flasher_command_line(int argc, const char* const* argv);

// A USB id: 0x/0X hexadecimal, 0o/0O octal, 0b/0B binary, otherwise decimal without a leading
// zero (except zero itself). Empty and 0 give no value. Throws std::runtime_error with a
// sentence naming `option` for anything else, or a value beyond 16 bits.
std::optional<std::uint16_t> read_usb_id(const std::string& option, const std::string& text);

// A hexadecimal sum in either case, with or without 0x. Empty gives no value; throws
// std::runtime_error with a sentence for anything else.
std::optional<std::uint32_t> read_expected_checksum(const std::string& text);

// A number of attempts for --count: a decimal number of 1 or more. Empty gives no value; throws
// std::runtime_error with a sentence for anything else.
std::optional<std::size_t> read_count(const std::string& text);

}  // namespace zemro::bench_flasher
