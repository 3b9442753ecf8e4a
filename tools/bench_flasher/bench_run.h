// Writing every unit on the bench at once: one thread per unit, each with its own handle opened
// by path, each running the same write sequence as a single unit does. The units share nothing
// but the HID library, so one that stops answering, leaves or cannot be opened fails alone while
// the others go on.
#pragma once

#include "hid_library.h"
#include "isp.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zemro::bench_flasher {

enum class UnitStep { opening, connecting, identifying, writing, written, dry_run, failed };

// Where one unit of the bench stands.
struct UnitStatus {
    std::string path;  // the HID library's path of its bootloader
    UnitStep step = UnitStep::opening;
    std::optional<std::uint32_t> device_id{};  // once the unit has said it
    std::optional<std::uint8_t> bootloader{};
    std::size_t done = 0;  // image bytes written so far
    std::size_t total = 0;
    int percent = -1;       // whole percentage of the write; -1 until its first packet
    std::string failure{};  // the error's own message, when the unit failed
    double seconds = 0;     // from the open to the end, once the unit is done

    bool ended() const;
    bool failed() const { return step == UnitStep::failed; }
};

// What a bench run tells as it goes. The calls come from the units' threads, but one at a time,
// each with every unit's status as it is at that moment and the index of the unit concerned.
struct BenchWatch {
    // The unit moved to another step, said who it is, or its percentage changed.
    std::function<void(const std::vector<UnitStatus>&, std::size_t unit)> changed;
    // A line of the link about the unit: a checksum echo that differed.
    std::function<void(const std::vector<UnitStatus>&, std::size_t unit, const std::string&)> note;
};

// Starts a unit's work on a thread of its own; throws (std::system_error) when the system makes
// no more threads. Tests give their own.
using StartThread = std::function<std::jthread(std::function<void()>)>;

// Runs the sequence on every listed bootloader at once and returns how each one ended, in the
// order given. A dry run stops each unit once it is identified. Never throws for a unit's
// failure, also not for a thread that could not start or a watch that threw: that is in the
// unit's status.
std::vector<UnitStatus> write_bench(const hid::Api& hid, const std::vector<hid::DeviceInfo>& units,
                                    std::span<const std::uint8_t> image, bool dry_run,
                                    const BenchWatch& watch, isp::ReplyWaits waits = {},
                                    const StartThread& start_thread = {});

}  // namespace zemro::bench_flasher
