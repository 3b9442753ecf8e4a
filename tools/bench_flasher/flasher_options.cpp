/*
 * Turns the command line into options in two stages. The parser checks the raw words for switches
 * with a value, lets CLI11 fill the options, then rejects combinations that exclude each other; on
 * failure it returns a status and no options. Number values stay text at that stage. The caller
 * passes them later to the read functions, which give nothing for an empty text and throw a
 * sentence for the console when the text is no usable number.
 */
#include "flasher_options.h"

#include "cli_style.h"
#include "error_report.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>
#include <vector>

namespace zemro::bench_flasher {

namespace {

// The whole text as an unsigned number in `base`, or nothing when any of it is not a digit of
// that base or the number does not fit.
template <class T>
std::optional<T> whole_number(std::string_view digits, int base) {
    T value{};
    if (digits.empty()) return std::nullopt;
    // from_chars takes no sign for an unsigned type, no leading space and no 0x prefix, so callers
    // strip prefixes first. It stops at the first foreign character without an error: "12x" gives
    // 12 with `end` at the x, which only the comparison with the text's end catches.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

ParsedFlasherCommandLine parse_flasher_command_line(int argc, const char* const* argv) {
    CLI::App cli{"Writes a firmware image into the APROM of a ZEMRO held in upgrade mode.",
                 "zemro-isp"};
    use_common_style(cli, [&cli] { return version_line(cli); });
    FlasherOptions o;
    // CLI11 keeps references to the fields of `o` and fills them during the parse below, so `o`
    // must outlive that call and holds only defaults before it. Values meant as numbers are bound
    // as strings, which leaves their checking and its messages to the read functions.
    cli.add_option("--firmware", o.firmware,
                   "the .bin to flash; omit for the newest in vendor/firmware")
        ->option_text("FIRMWARE");
    cli.add_flag("--write", o.write,
                 "actually flash. Without this it connects, reports and writes nothing.");
    cli.add_option("--expect-checksum", o.expect_checksum,
                   "refuse to write unless the image sums to this, e.g. 1f1d")
        ->option_text("EXPECT_CHECKSUM");
    cli.add_option("--vid", o.vid,
                   "the unit's USB vendor id in upgrade mode, if not 0x0416: 0x hexadecimal, 0o "
                   "octal, 0b binary or decimal without a leading zero, e.g. 0x0416 or 1046")
        ->option_text("VID");
    cli.add_option("--pid", o.pid,
                   "its USB product id in upgrade mode, if not 0x3f00, written as for --vid")
        ->option_text("PID");
    cli.add_flag("--all", o.all,
                 "every unit in upgrade mode at once, one line each, then a table. Without "
                 "--write a dry run on each. Only a unit that says its device id is written; "
                 "one that does not is left alone, and the run then ends with status 1.");
    cli.add_flag("--watch", o.watch,
                 "wait for units in upgrade mode and write each one as it arrives, beside those "
                 "being written, until Ctrl+C or --count; then a table. A unit is written once "
                 "each time it arrives. Without --write a dry run on each.");
    cli.add_option("--count", o.count, "with --watch: end once this many attempts have ended")
        ->option_text("COUNT");
    cli.add_option("--record", o.record,
                   "append a line for every attempt to this file, as JSON: when, which unit, the "
                   "image, the result")
        ->option_text("RECORD");
    // A switch takes no value: "--write=0" would otherwise be a dry run and "--write=yes" a write.
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    if (auto error = switch_given_a_value(cli, words)) {
        std::cerr << command_line_error(cli, *error);
        return {std::nullopt, 2};
    }
    // CLI11 reads "--firmware=" as a missing value and takes the next argument in its place;
    // handing it the empty value as an argument of its own keeps "empty counts as not given".
    std::vector<std::string> args;
    // The list is built back to front because CLI11 takes its argument vector reversed, the first
    // argument last. For "--firmware= --write" it becomes "--write", "", "--firmware": read from
    // the end, the option comes first and its empty value next.
    for (int i = argc - 1; i >= 1; --i) {
        std::string arg = argv[i];
        // The first equals sign must also be the last character, so "--record=a=" keeps its value
        // and passes unchanged.
        const bool empty_value = arg.starts_with("--") && arg.find('=') == arg.size() - 1;
        if (empty_value) {
            args.emplace_back();
            arg.pop_back();
        }
        args.push_back(arg);
    }
    if (auto status = parse_in_common_style(cli, std::move(args))) return {std::nullopt, *status};
    // Checked here rather than by CLI11, for which "--count=" is given: an empty value is not.
    const char* clash = o.watch && o.all               ? "--watch and --all exclude each other"
                        : !o.count.empty() && !o.watch ? "--count needs --watch"
                                                       : nullptr;
    if (clash) {
        std::cerr << command_line_error(cli, clash);
        return {std::nullopt, 2};
    }
    return {o, 0};
}

std::optional<std::uint16_t> read_usb_id(const std::string& option, const std::string& text) {
    if (text.empty()) return std::nullopt;
    // Read as 32 bits although an id has 16, so that 0x10000 is reported as too large rather than
    // as not a number.
    std::optional<std::uint32_t> value;
    std::string_view t = text;
    // A prefix counts only with a digit position after it: "0x" alone has none, reaches the last
    // branch and is refused for its leading zero. "0416" gets the prefix '4', matches no base and
    // is refused the same way, while "0" and "000" pass as decimal zero.
    const char prefix = t.size() > 2 && t[0] == '0' ? t[1] : '\0';
    if (prefix == 'x' || prefix == 'X')
        value = whole_number<std::uint32_t>(t.substr(2), 16);
    else if (prefix == 'o' || prefix == 'O')
        value = whole_number<std::uint32_t>(t.substr(2), 8);
    else if (prefix == 'b' || prefix == 'B')
        value = whole_number<std::uint32_t>(t.substr(2), 2);
    else if (t[0] != '0' || t.find_first_not_of('0') == std::string_view::npos)
        value = whole_number<std::uint32_t>(t, 10);  // 0416 would be read as octal by some, so no
    if (!value)
        raise<std::runtime_error>("The " + option + " value \"" + text +
                                  "\" is not a number. Write it as 0x0416 in hexadecimal or 1046 "
                                  "in decimal, without a leading zero.");
    if (*value > std::numeric_limits<std::uint16_t>::max())
        raise<std::runtime_error>("The " + option + " value \"" + text +
                                  "\" is larger than a USB id can be (0xffff).");
    if (*value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint32_t> read_expected_checksum(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::string_view t = text;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    // Not limited to 16 bits: 11f1d is accepted here and then differs from an image sum of 1f1d,
    // since the caller compares the full value. Nothing is cut off that could make the two match.
    auto value = whole_number<std::uint32_t>(t, 16);
    if (!value)
        raise<std::runtime_error>("The --expect-checksum value \"" + text +
                                  "\" is not a hexadecimal number such as 1f1d.");
    return value;
}

std::optional<std::size_t> read_count(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const auto value = whole_number<std::size_t>(text, 10);
    // Zero is an error here, unlike for a USB id, where it means not given.
    if (!value || *value == 0)
        raise<std::runtime_error>("The --count value \"" + text +
                                  "\" is not a number of attempts. Give a whole number of 1 or "
                                  "more, such as 10.");
    return value;
}

}  // namespace zemro::bench_flasher
