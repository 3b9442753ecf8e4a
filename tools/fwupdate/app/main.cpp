// The updater's entry point: fixes the directories, reads the command line, then runs either the
// self-check or the window, all inside the outermost guard.
#include "console.h"
#include "guard.h"
#include "options.h"
#include "platform_text.h"
#include "program_dirs.h"
#include "selftest.h"
#include "window_main.h"

int main(int argc, char** argv) {
    zemro::program_dirs();  // fixed once, before the command line is read
    // On Windows the updater is a desktop program: help, the version and the self-check write to
    // the console it was started from, if any.
    zemro::attach_parent_console();
    // The words as typed, whatever their characters, also on Windows; the toolkit reads the
    // system's command line by itself.
    const zemro::Utf8Arguments args(argc, argv);
    return zemro::app::run_guarded(args.argc(), args.argv(), [&] {
        const auto parsed = zemro::app::parse_command_line(args.argc(), args.argv());
        if (!parsed.options) return parsed.exit_status;
        // The self-check touches no window toolkit and needs no display.
        if (parsed.options->selftest) return zemro::app::selftest();
        // The window reaches the guard only through what is lent to it here.
        zemro::release_parent_console();
        const zemro::ui::WindowGuard guard{.interrupted = zemro::app::interrupted,
                                           .fail_now = zemro::app::fail_now};
        const zemro::model::WindowArgs window_args{.dry_run = parsed.options->dry_run,
                                                   .demo = parsed.options->demo};
        return zemro::ui::run_window(argc, argv, window_args, guard);
    });
}
