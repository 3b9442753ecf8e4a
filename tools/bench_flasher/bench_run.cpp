#include "bench_run.h"

#include "clock.h"
#include "error_report.h"
#include "write_sequence.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace zemro::bench_flasher {

bool UnitStatus::ended() const {
    return step == UnitStep::written || step == UnitStep::dry_run || step == UnitStep::failed;
}

namespace {

// Every unit's status behind one lock; each change is told to the watch under the same lock, so
// the console draws from a status that cannot change under it.
class Board {
public:
    Board(const std::vector<hid::DeviceInfo>& units, const BenchWatch& watch) : watch_(watch) {
        for (const hid::DeviceInfo& unit : units) status_.push_back({.path = unit.path});
    }

    template <class Change>
    void change(std::size_t unit, Change&& what) {
        std::lock_guard guard(lock_);
        if (!what(status_[unit])) return;
        if (watch_.changed) watch_.changed(status_, unit);
    }

    // The unit's end. Should telling the watch fail, the unit ends failed with that reason: the
    // failure stays with its unit and never leaves the thread.
    void finish(std::size_t unit, UnitStep step, const std::string& failure, double seconds) {
        std::lock_guard guard(lock_);
        UnitStatus& s = status_[unit];
        s.step = step;
        s.failure = failure;
        s.seconds = seconds;
        std::string why;
        try {
            if (watch_.changed) watch_.changed(status_, unit);
            return;
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "an unknown error";
        }
        s.step = UnitStep::failed;
        s.failure = "Its last step could not be shown: " + why;
    }

    void note(std::size_t unit, const std::string& line) {
        std::lock_guard guard(lock_);
        if (watch_.note) watch_.note(status_, unit, line);
    }

    // Read once every thread has ended.
    std::vector<UnitStatus> result() {
        std::lock_guard guard(lock_);
        return status_;
    }

private:
    const BenchWatch& watch_;
    std::mutex lock_;
    std::vector<UnitStatus> status_;
};

// The write sequence on one unit, on its own thread, from the open by path to the close.
void write_unit(const hid::Api& hid, const hid::DeviceInfo& unit, std::size_t index, Board& board,
                std::span<const std::uint8_t> image, bool dry_run, isp::ReplyWaits waits) {
    const auto began = MonotonicClock::now();
    const auto to_step = [&board, index](UnitStep step) {
        board.change(index, [step](UnitStatus& s) {
            s.step = step;
            return true;
        });
    };
    UnitStep last = UnitStep::failed;
    std::string failure;
    try {
        // Closed when this scope ends, whatever ends it.
        hid::Device dev(hid, unit);
        isp::WriteSteps steps;
        steps.log = [&board, index](const std::string& line) { board.note(index, line); };
        steps.connecting = [&] { to_step(UnitStep::connecting); };
        steps.identifying = [&] { to_step(UnitStep::identifying); };
        // 0416:3F00 is the chip maker's id for every bootloader of the family, so a unit that does
        // not say its device id may be another board in upgrade mode: it is left alone. A
        // bootloader version it will not say is left out, as for a single unit.
        steps.identity_required = false;
        steps.device_id_unavailable = [](const isp::ISPError& e) {
            raise<isp::ISPError>(std::string("left alone, since it did not say its device id: ") +
                                 e.what());
        };
        steps.device_id = [&board, index](std::uint32_t id) {
            board.change(index, [id](UnitStatus& s) {
                s.device_id = id;
                return true;
            });
        };
        steps.bootloader = [&board, index](std::uint8_t version) {
            board.change(index, [version](UnitStatus& s) {
                s.bootloader = version;
                return true;
            });
        };
        steps.writing = [&] { to_step(UnitStep::writing); };
        steps.progress = [&board, index](std::size_t done, std::size_t total) {
            board.change(index, [done, total](UnitStatus& s) {
                const int percent = static_cast<int>(done * 100 / (total ? total : 1));
                const bool shown = percent != s.percent;
                s.done = done;
                s.total = total;
                s.percent = percent;
                return shown;
            });
        };
        last = isp::write_sequence(dev, image, dry_run, steps, waits) ? UnitStep::written
                                                                      : UnitStep::dry_run;
    } catch (const std::exception& e) {
        last = UnitStep::failed;
        failure = e.what();
    } catch (...) {
        last = UnitStep::failed;
        failure = "The write stopped for an unknown reason.";
    }
    const std::chrono::duration<double> took = MonotonicClock::now() - began;
    board.finish(index, last, failure, took.count());
}

}  // namespace

std::vector<UnitStatus> write_bench(const hid::Api& hid, const std::vector<hid::DeviceInfo>& units,
                                    std::span<const std::uint8_t> image, bool dry_run,
                                    const BenchWatch& watch, isp::ReplyWaits waits,
                                    const StartThread& start_thread) {
    Board board(units, watch);
    const StartThread start =
        start_thread
            ? start_thread
            : StartThread([](std::function<void()> work) { return std::jthread(std::move(work)); });
    {
        // Joined at the end of this scope: every unit has ended before the result is read.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < units.size(); ++i) {
            try {
                threads.push_back(start([&hid, &units, i, &board, image, dry_run, waits] {
                    write_unit(hid, units[i], i, board, image, dry_run, waits);
                }));
            } catch (const std::exception& e) {
                // The system would not make one more thread: this unit is not written, the others
                // go on.
                board.finish(i, UnitStep::failed,
                             std::string("Could not start a thread for this unit: ") + e.what(), 0);
            }
        }
    }
    return board.result();
}

}  // namespace zemro::bench_flasher
