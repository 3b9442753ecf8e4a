// Writing units of a bench side by side: one thread per unit, each with its own handle opened by
// path, each running the same write sequence as a single unit does. The units share nothing but
// the HID library, so one that stops answering, leaves or cannot be opened fails alone while the
// others go on. A bench run (--all) starts every unit at once; a watch (--watch) starts each one
// as it arrives.
#pragma once

#include "clock.h"
#include "hid_library.h"
#include "isp.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zemro::bench_flasher {

enum class UnitStep { opening, connecting, identifying, writing, written, dry_run, failed };

// Where one attempt on a unit stands.
struct UnitStatus {
    std::string path;  // the HID library's path of its bootloader
    UnitStep step = UnitStep::opening;
    std::optional<std::uint32_t> device_id{};  // once the unit has said it
    std::optional<std::uint8_t> bootloader{};
    std::size_t done = 0;  // image bytes written so far, each acknowledged by the unit
    std::size_t total = 0;
    int percent = -1;                 // whole percentage of the write; -1 until its first packet
    std::string failure{};            // the error's own message, when the unit failed
    double seconds = 0;               // from the open to the end, once the unit is done
    std::size_t attempt = 0;          // counted from 1 in the order the attempts began
    WallClock::time_point started{};  // when the attempt began
    bool wrote = false;               // the write had begun when the attempt ended
    bool left_alone = false;          // failed since the unit did not say who it is

    bool ended() const;
    bool failed() const { return step == UnitStep::failed; }
};

// What a bench run tells as it goes. `changed` and `note` come from the units' threads, but one at
// a time, each with every attempt's status as it is at that moment and the index of the attempt
// concerned.
struct BenchWatch {
    // The unit moved to another step, said who it is, or its percentage changed.
    std::function<void(const std::vector<UnitStatus>&, std::size_t unit)> changed;
    // A line of the link about the unit: a checksum echo that differed.
    std::function<void(const std::vector<UnitStatus>&, std::size_t unit, const std::string&)> note;
    // The attempt ended, as `changed` has shown; called on its own thread after that, alone with
    // the attempt, so that it can take its time (a record put onto the disk) while the others
    // go on.
    std::function<void(const UnitStatus&)> ended;
};

class BenchBoard;  // every attempt's status behind one lock (bench_run.cpp)

// Starts a unit's work on a thread of its own; throws (std::system_error) when the system makes
// no more threads. Tests give their own.
using StartThread = std::function<std::jthread(std::function<void()>)>;

// The attempts of one run, each on a thread of its own, and where each stands, behind one lock
// under which the watch is told of every change. Whatever goes wrong on an attempt's thread (a
// thread that cannot start, a watch that throws) ends that attempt alone, as failed.
class Bench {
public:
    Bench(const hid::Api& hid, std::span<const std::uint8_t> image, bool dry_run, BenchWatch watch,
          isp::ReplyWaits waits = {}, StartThread start_thread = {});
    // Waits for every attempt to end.
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // A new attempt on the unit, waiting to be started; its index. The watch is not told: what
    // shows the attempts shows it from the status.
    std::size_t add(const hid::DeviceInfo& unit);
    // Runs the attempt on a thread of its own.
    void start(std::size_t index);

    // Returns once an attempt has ended since the last call, or after `timeout`.
    void wait_for_an_end(std::chrono::milliseconds timeout);
    // The attempts that ended since the last call, their threads finished.
    std::vector<std::size_t> collect_ended();
    // Attempts started and not yet collected.
    std::size_t running() const { return running_; }

    // Calls `tell` with every attempt's status under the lock that the watch is told under, so
    // that what it shows cannot change under it.
    void tell(const std::function<void(const std::vector<UnitStatus>&)>& tell);

    // How every attempt ended, in the order they began, once each has.
    std::vector<UnitStatus> result();

private:
    const hid::Api& hid_;
    std::span<const std::uint8_t> image_;
    bool dry_run_;
    BenchWatch watch_;
    isp::ReplyWaits waits_;
    StartThread start_thread_;
    std::unique_ptr<BenchBoard> board_;
    // By index, touched on the calling thread alone.
    std::vector<hid::DeviceInfo> units_;
    std::vector<std::jthread> threads_;
    std::vector<bool> started_;
    std::size_t running_ = 0;
};

// Runs the sequence on every listed bootloader at once and returns how each one ended, in the
// order given. A dry run stops each unit once it is identified. Never throws for a unit's
// failure, also not for a thread that could not start or a watch that threw: that is in the
// unit's status.
std::vector<UnitStatus> write_bench(const hid::Api& hid, const std::vector<hid::DeviceInfo>& units,
                                    std::span<const std::uint8_t> image, bool dry_run,
                                    const BenchWatch& watch, isp::ReplyWaits waits = {},
                                    const StartThread& start_thread = {});

}  // namespace zemro::bench_flasher
