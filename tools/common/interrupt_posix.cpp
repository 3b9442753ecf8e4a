#include "interrupt.h"

#include <csignal>

namespace zemro {

namespace {

volatile std::sig_atomic_t pressed = 0;
struct sigaction before {};

void on_interrupt(int) { pressed = 1; }

}  // namespace

GentleInterrupt::GentleInterrupt() {
    pressed = 0;
    // SA_RESETHAND puts the default action back as the first SIGINT arrives, so the second one
    // ends the program as Ctrl+C always does. SA_RESTART keeps reads and writes going meanwhile.
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &before);
}

GentleInterrupt::~GentleInterrupt() { sigaction(SIGINT, &before, nullptr); }

bool GentleInterrupt::requested() const { return pressed != 0; }

}  // namespace zemro
