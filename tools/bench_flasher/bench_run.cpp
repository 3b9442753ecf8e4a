#include "bench_run.h"

#include "callbacks.h"
#include "error_report.h"
#include "write_sequence.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zemro::bench_flasher {

bool UnitStatus::ended() const {
    return step == UnitStep::written || step == UnitStep::dry_run || step == UnitStep::failed;
}

namespace {

// A unit that does not say its device id: it may be another board in upgrade mode.
class LeftAlone : public isp::ISPError {
public:
    using isp::ISPError::ISPError;
};

}  // namespace

// Every attempt's status behind one lock; each change is told to the watch under the same lock,
// so the console draws from a status that cannot change under it.
class BenchBoard {
public:
    explicit BenchBoard(const BenchWatch& watch) : watch_(watch) {}

    std::size_t add(const std::string& path) {
        std::lock_guard guard(lock_);
        status_.push_back(
            {.path = path, .attempt = status_.size() + 1, .started = WallClock::now()});
        return status_.size() - 1;
    }

    template <class Change>
    void change(std::size_t unit, Change&& what) {
        std::lock_guard guard(lock_);
        if (!what(status_[unit])) return;
        if (watch_.changed) watch_.changed(status_, unit);
    }

    // The unit's end; its final status. Should telling the watch fail, the unit ends failed with
    // that reason: the failure stays with its unit and never leaves the thread.
    UnitStatus finish(std::size_t unit, UnitStep step, const std::string& failure, double seconds,
                      bool left_alone = false) {
        std::lock_guard guard(lock_);
        UnitStatus& s = status_[unit];
        s.step = step;
        s.failure = failure;
        s.seconds = seconds;
        s.left_alone = left_alone;
        std::string why;
        try {
            if (watch_.changed) watch_.changed(status_, unit);
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "an unknown error";
        }
        if (!why.empty()) {
            s.step = UnitStep::failed;
            s.failure = "Its last step could not be shown: " + why;
            s.left_alone = false;
        }
        ended_.push_back(unit);
        ends_.notify_all();
        return s;
    }

    void note(std::size_t unit, const std::string& line) {
        std::lock_guard guard(lock_);
        if (watch_.note) watch_.note(status_, unit, line);
    }

    void tell(const std::function<void(const std::vector<UnitStatus>&)>& tell) {
        std::lock_guard guard(lock_);
        tell(status_);
    }

    void wait_for_an_end(std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock_);
        ends_.wait_for(guard, timeout, [this] { return !ended_.empty(); });
    }

    std::vector<std::size_t> take_ended() {
        std::lock_guard guard(lock_);
        return std::exchange(ended_, {});
    }

    std::vector<UnitStatus> result() {
        std::lock_guard guard(lock_);
        return status_;
    }

private:
    const BenchWatch& watch_;
    std::mutex lock_;
    std::condition_variable ends_;
    std::vector<UnitStatus> status_;
    std::vector<std::size_t> ended_;  // since the last take_ended
};

namespace {

// The write sequence on one unit, on its own thread, from the open by path to the close; the
// attempt's final status.
UnitStatus write_unit(const hid::Api& hid, const hid::DeviceInfo& unit, std::size_t index,
                      BenchBoard& board, std::span<const std::uint8_t> image, bool dry_run,
                      isp::ReplyWaits waits) {
    const auto began = MonotonicClock::now();
    const auto to_step = [&board, index](UnitStep step) {
        board.change(index, [step](UnitStatus& s) {
            s.step = step;
            return true;
        });
    };
    UnitStep last = UnitStep::failed;
    std::string failure;
    bool left_alone = false;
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
            raise<LeftAlone>(std::string("left alone, since it did not say its device id: ") +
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
        steps.writing = [&board, index, &image] {
            board.change(index, [&image](UnitStatus& s) {
                s.step = UnitStep::writing;
                s.wrote = true;
                s.total = image.size();
                return true;
            });
        };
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
    } catch (const LeftAlone& e) {
        last = UnitStep::failed;
        failure = e.what();
        left_alone = true;
    } catch (const std::exception& e) {
        last = UnitStep::failed;
        failure = e.what();
    } catch (...) {
        last = UnitStep::failed;
        failure = "The write stopped for an unknown reason.";
    }
    const std::chrono::duration<double> took = MonotonicClock::now() - began;
    return board.finish(index, last, failure, took.count(), left_alone);
}

// After its end, the attempt is told alone, on its own thread. What fails there (a record that
// could not be written) is the teller's to report; it never leaves the thread.
void tell_ended(const BenchWatch& watch, const UnitStatus& status) {
    try {
        call_if_set(watch.ended, status);
    } catch (...) {
    }
}

}  // namespace

Bench::Bench(const hid::Api& hid, std::span<const std::uint8_t> image, bool dry_run,
             BenchWatch watch, isp::ReplyWaits waits, StartThread start_thread)
    : hid_(hid),
      image_(image),
      dry_run_(dry_run),
      watch_(std::move(watch)),
      waits_(waits),
      start_thread_(start_thread ? std::move(start_thread)
                                 : StartThread([](std::function<void()> work) {
                                       return std::jthread(std::move(work));
                                   })),
      board_(std::make_unique<BenchBoard>(watch_)) {}

// The threads are joined before the board they report to goes away.
Bench::~Bench() { threads_.clear(); }

std::size_t Bench::add(const hid::DeviceInfo& unit) {
    const std::size_t index = board_->add(unit.path);
    units_.push_back(unit);
    threads_.emplace_back();
    started_.push_back(false);
    return index;
}

void Bench::start(std::size_t index) {
    if (started_[index]) return;
    started_[index] = true;
    ++running_;
    try {
        threads_[index] = start_thread_([this, index, unit = units_[index]] {
            tell_ended(watch_, write_unit(hid_, unit, index, *board_, image_, dry_run_, waits_));
        });
    } catch (const std::exception& e) {
        // The system would not make one more thread: this unit is not written, the others go on.
        tell_ended(
            watch_,
            board_->finish(index, UnitStep::failed,
                           std::string("Could not start a thread for this unit: ") + e.what(), 0));
    }
}

void Bench::wait_for_an_end(std::chrono::milliseconds timeout) { board_->wait_for_an_end(timeout); }

std::vector<std::size_t> Bench::collect_ended() {
    std::vector<std::size_t> ended = board_->take_ended();
    for (const std::size_t index : ended) {
        // Its thread has only its last words left, if any: the watch's `ended`.
        if (threads_[index].joinable()) threads_[index].join();
        --running_;
    }
    return ended;
}

void Bench::tell(const std::function<void(const std::vector<UnitStatus>&)>& tell) {
    board_->tell(tell);
}

std::vector<UnitStatus> Bench::result() {
    for (std::jthread& thread : threads_)
        if (thread.joinable()) thread.join();
    return board_->result();
}

std::vector<UnitStatus> write_bench(const hid::Api& hid, const std::vector<hid::DeviceInfo>& units,
                                    std::span<const std::uint8_t> image, bool dry_run,
                                    const BenchWatch& watch, isp::ReplyWaits waits,
                                    const StartThread& start_thread) {
    Bench bench(hid, image, dry_run, watch, waits, start_thread);
    for (const hid::DeviceInfo& unit : units) bench.add(unit);
    for (std::size_t i = 0; i < units.size(); ++i) bench.start(i);
    return bench.result();
}

}  // namespace zemro::bench_flasher
