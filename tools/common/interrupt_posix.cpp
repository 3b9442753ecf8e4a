#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace zemro {

namespace {

// Set in the handler, on whichever thread the signal lands, and read on another: a lock-free
// atomic is both safe in a signal handler and free of a data race.
std::atomic<bool> pressed{false};
static_assert(std::atomic<bool>::is_always_lock_free);
struct sigaction before {};

void on_interrupt(int) { pressed = true; }

}  // namespace

GentleInterrupt::GentleInterrupt() {
    pressed = false;
    // SA_RESETHAND puts the default action back as the first SIGINT arrives, so the second one
    // ends the program as Ctrl+C always does. SA_RESTART keeps reads and writes going meanwhile.
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &before);
}

GentleInterrupt::~GentleInterrupt() { sigaction(SIGINT, &before, nullptr); }

bool GentleInterrupt::requested() const { return pressed; }

}  // namespace zemro
