#include "options.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace zemro::app {

namespace {

const char* const kUsage = "usage: zemro-fwupdate [-h] [--dry-run] [--demo DEMO]";

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App cli{"ZEMRO Firmware Update: updates the firmware of the ZEMRO audio DSP unit.",
                 "zemro-fwupdate"};
    Options o;
    cli.add_flag("--dry-run", o.dry_run, "everything except the write");
    cli.add_option("--demo", o.demo, "up-to-date | available | upgrade | writing | done | error")
        ->option_text("DEMO");
    cli.add_flag("--selftest", o.selftest)->group("");  // no help text, as for any inner check
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << cli.help();
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        std::cerr << kUsage << '\n' << "zemro-fwupdate: error: " << e.what() << '\n';
        return {std::nullopt, 2};
    }
    return {o, 0};
}

}  // namespace zemro::app
