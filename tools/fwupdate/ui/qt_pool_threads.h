// The end of Qt's own worker threads when the program ends.
#pragma once

#include <chrono>

namespace zemro::ui {

// Qt draws large fills on the threads of its global pool. The application object's end wakes
// them and waits until each has done its last work, but each thread still has its own exit to
// run after that, in which it lets go of Qt's data for that thread. Qt Core forgets the key of
// that data among the program's very last steps, so a thread that reaches its exit only after
// them (on a busy machine, where it waits for a processor) never lets go of it: the data stays
// behind, and a leak check at the end reports it. Called after the application object is gone,
// this waits until no thread of Qt's pool runs any more, for at most `limit`; false when one
// still ran then.
bool await_qt_pool_threads_end(std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace zemro::ui
