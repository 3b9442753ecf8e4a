#include "options.h"

#include "about.h"
#include "cli_style.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <vector>

namespace zemro::app {

namespace {

// Words that the option reader would read against the updater's rules, settled first. CLI11 lets
// a flag take a value ("--selftest=0" would turn the self-check off), takes the word after
// --demo as its value even when that word is itself an option ("--demo --selftest" would show a
// demo named "--selftest"), and reads "--demo=" as a --demo whose value is still to come. Here a
// flag takes no value, a value never comes from a following option word, and "--demo=" is an
// empty value, which means no demo: it is dropped. Returns the error for a bad command line.
std::optional<std::string> settle_values(const CLI::App& cli, std::vector<std::string>& words) {
    if (auto error = switch_given_a_value(cli, words)) return error;
    auto option_word = [](const std::string& w) { return w.size() > 1 && w[0] == '-'; };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--") break;  // what follows is positional, which the reader refuses
        if (w == "--demo" && (i + 1 == words.size() || option_word(words[i + 1])))
            return "--demo needs a value";
        if (w == "--demo=") words.erase(words.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    return std::nullopt;
}

ParsedCommandLine bad_command_line(const CLI::App& cli, const std::string& error) {
    std::cerr << command_line_error(cli, error);
    return {std::nullopt, 2};
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App cli{"ZEMRO Firmware Update: updates the firmware of the ZEMRO audio DSP unit.",
                 "zemro-fwupdate"};
    use_common_style(cli, [&cli] { return version_line(cli) + "\n" + library_versions(); });
    Options o;
    cli.add_flag("--dry-run", o.dry_run, "everything except the write");
    cli.add_option("--demo", o.demo, "up-to-date | available | upgrade | writing | done | error")
        ->option_text("DEMO");
    cli.add_flag("--selftest", o.selftest)->group("");  // no help text, as for any inner check

    std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    if (auto error = settle_values(cli, words)) return bad_command_line(cli, *error);
    // The reader takes the words last to first.
    if (auto status = parse_in_common_style(cli, {words.rbegin(), words.rend()}))
        return {std::nullopt, *status};
    return {o, 0};
}

}  // namespace zemro::app
