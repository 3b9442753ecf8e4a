// How an attempt on a unit reads in a line of the console and in a cell of the closing table.
#pragma once

#include "bench_run.h"

#include <cstddef>
#include <string>

namespace zemro::bench_flasher {

// The first line of a message, for a cell or a line that holds only one.
std::string first_line(const std::string& text);

// A count of bytes with its thousands apart, as a person reads it: "208 660".
std::string grouped(std::size_t n);

// How far the write of a failed attempt had got: "failed at 37 %, 77 112 of 208 660 bytes"; empty
// when it failed before its write began.
std::string how_far(const UnitStatus& attempt);

// The step that a console line shows: "connecting", "writing   37%   77336 / 208660 bytes",
// "written in 30.1s", "FAILED: the reason", ... With `say_how_far`, a failure during the write
// says how far it got: "FAILED at 37 %, 77 112 of 208 660 bytes: the reason".
std::string step_text(const UnitStatus& attempt, bool say_how_far = false);

// How the attempt ended, for the table: "written", "dry run", or the failure's own first line,
// after how far the write got with `say_how_far`.
std::string result_text(const UnitStatus& attempt, bool say_how_far = false);

}  // namespace zemro::bench_flasher
