// zemro-isp --watch: a production line or a repair bench, where units arrive one after another.
// The bus is looked at again and again; each unit that arrives in upgrade mode at the ids given
// is written at once, on a thread of its own beside those still being written, once each time it
// arrives. The run goes on until Ctrl+C or until --count attempts have ended, and ends with the
// table of every attempt and the counts.
#pragma once

#include "bench_setup.h"

#include <chrono>

namespace zemro::bench_flasher {

// How often the bus is looked at for units that arrived or left. A person putting a unit into
// upgrade mode takes seconds, so none comes and goes unseen.
inline constexpr std::chrono::milliseconds LOOK_EVERY{250};

// Watches the bus and writes each unit as it arrives. The first Ctrl+C stops taking units and
// lets those being written finish (the screen says so); a second one ends the program at once.
// A record that can no longer be written stops the watch the same way. Returns 0 when every
// attempt succeeded, 1 when any failed (each failure on `err`) or the record could not be kept.
// A HID library that cannot be used fails at once, with the same ISPError as a single unit.
int watch_for_units(const BenchSetup& run);

}  // namespace zemro::bench_flasher
