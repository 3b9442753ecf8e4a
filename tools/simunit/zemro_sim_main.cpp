// zemro-sim: looks at and steers a simulated unit's state directory, for people trying the
// updater without hardware and for demos.
#include "bus.h"
#ifdef __linux__
#include "gadget_server.h"
#endif
#include "settings.h"
#include "state_dir.h"
#include "text.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace zemro::simunit;

namespace {

const char* describe(Identity who) {
    switch (who) {
        case Identity::app: return "the running firmware, 04d8:00cd";
        case Identity::boot: return "the bootloader (upgrade mode), 0416:3f00";
        case Identity::none: break;
    }
    return "nothing: the unit is off the bus";
}

// Prints a report drawn from the state directory and returns 0 even when violations are listed, so
// a script has to read the text rather than the exit code.
int status(StateDir& state, const Settings& settings) {
    std::cout << "State directory: " << state.dir().string() << "\n";
    auto seconds = state.peek_seconds_since_start();
    std::string timeline = state.timeline(settings);
    // Before the first use there is no elapsed time, so the timeline is looked up at second 0:
    // "app@0" shows the running firmware, while "app@2" shows nothing on the bus.
    Identity now = identity_at(parse_timeline(timeline), seconds.value_or(0.0));
    std::cout << "On the bus now: " << describe(now) << ".\n";
    if (seconds)
        std::cout << printf_text("First used %.1f s ago.\n", *seconds);
    else
        std::cout << "Not used yet: the timeline starts at the first use.\n";
    std::cout << "Timeline: " << timeline
              << (state.timeline_override() ? " (set in the state directory)\n"
                                            : " (ZEMRO_SIM_TIMELINE or its default)\n");

    // Three cases are told apart: an image with a version, an image without one, and no image at
    // all. The last two fall back to the version from the settings.
    if (auto image = read_file(state.file("aprom.bin"))) {
        std::cout << "APROM: " << image->size() << " bytes";
        if (auto version = state.aprom_version())
            std::cout << ", carrying firmware " << *version << ".\n";
        else
            std::cout << " without a version marker; the running firmware reports "
                      << settings.app_version << ".\n";
    } else {
        std::cout << "APROM: never written; the running firmware reports " << settings.app_version
                  << ".\n";
    }

    std::size_t packets = 0;
    // One packet is counted per newline, so a last line without its newline is left out. With no
    // log the count stays 0.
    if (auto log = read_file(state.file("packets.log")))
        packets = static_cast<std::size_t>(std::count(log->begin(), log->end(), '\n'));
    std::cout << "Packets received by the bootloader: " << packets << ".\n";

    // An absent log and an empty one both count as no violations.
    if (auto violations = read_file(state.file("violations.log"));
        violations && !violations->empty())
        std::cout << "VIOLATIONS:\n" << *violations;
    else
        std::cout << "Violations: none.\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Looks at and steers the simulated ZEMRO unit kept in STATE_DIR (the directory "
                 "that ZEMRO_SIM_STATE names)."};
    // Exactly one subcommand must be given, so after parsing one of the branches below always
    // applies.
    app.require_subcommand(1);
    std::string dir;
    app.add_option("STATE_DIR", dir, "the simulated unit's state directory")->required();
    // The app owns the subcommands; these pointers serve only to ask, after parsing, which one was
    // chosen.
    auto* status_cmd = app.add_subcommand(
        "status", "Shows what is on the bus now, APROM's size and version, and any violations.");
    auto* upgrade_cmd = app.add_subcommand(
        "upgrade-mode",
        "Puts the unit into upgrade mode now: the bootloader is on the bus from now on.");
    auto* run_cmd = app.add_subcommand(
        "run", "Starts the running firmware now, as if the unit had been switched off and on.");
    auto* unplug_cmd = app.add_subcommand("unplug", "Takes the unit off the bus now.");
    auto* reset_cmd = app.add_subcommand(
        "reset", "Forgets everything: first use, timeline, APROM and the records.");
#ifdef __linux__
    // The options below write straight into this object while the command line is parsed, so it
    // has to outlive the parse and is complete only afterwards.
    GadgetOptions gadget;
    auto* gadget_cmd = app.add_subcommand(
        "gadget",
        "Serves the unit as a real USB device through this computer's USB gadget framework, "
        "until Ctrl+C (needs root; see tools/simunit/README.md).");
    gadget_cmd->add_option("--udc", gadget.udcs,
                           "the USB device controller of each unit, in order (default: the free "
                           "ones in name order)");
    gadget_cmd
        ->add_option("--packet-bytes", gadget.packet_bytes,
                     "the largest packet of the unit's endpoints: 64, or 128 (default), "
                     "after which a 64-byte report needs no zero-length packet")
        ->check(CLI::IsMember({64u, 128u}));
#endif
    // On a bad command line or a request for help, this macro prints the message and returns from
    // main with CLI11's exit code, so nothing below runs.
    CLI11_PARSE(app, argc, argv);
#ifdef __linux__
    // Handled ahead of the folder check and the settings below, neither of which applies to this
    // command here. The exit code is whatever serve_gadget returns.
    if (gadget_cmd->parsed()) {
        gadget.state_dir = dir;
        return serve_gadget(gadget);
    }
#endif

    // The unit lives in the folder that the programs using it were given; a new one would be a
    // unit no program sees (the folder of a demo that has ended, a name mistyped).
    std::error_code missing;
    // With the error code passed in, a path that cannot be examined counts as no directory instead
    // of throwing. A path that names a plain file is refused as well. The test has to come before
    // the StateDir is built from the path.
    if (!std::filesystem::is_directory(dir, missing)) {
        std::cerr << "There is no state folder " << dir
                  << ". Name the folder that ZEMRO_SIM_STATE gives the program that uses the "
                     "simulated unit (make demo prints its own).\n";
        return 1;
    }

    Settings settings = read_settings();
    StateDir state(dir);
    // Status only reports, so it leaves here, ahead of the commands that change the unit.
    if (status_cmd->parsed()) return status(state, settings);
    if (upgrade_cmd->parsed()) {
        state.put_on_bus(Identity::boot);
        std::cout << "The simulated unit is in upgrade mode now (0416:3f00 on the bus).\n";
    } else if (run_cmd->parsed()) {
        // The same call as for upgrade mode, with the other identity; taking the unit off the bus
        // has a call of its own instead of passing Identity::none.
        state.put_on_bus(Identity::app);
        std::cout << "The simulated unit runs its firmware now (04d8:00cd on the bus).\n";
    } else if (unplug_cmd->parsed()) {
        state.leave_bus();
        std::cout << "The simulated unit is off the bus now.\n";
    } else if (reset_cmd->parsed()) {
        state.reset();
        std::cout << "The simulated unit was reset; its timeline starts again at the next use.\n";
    }
    return 0;
}
