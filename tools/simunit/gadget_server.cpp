#include "gadget_server.h"

#include "bootloader.h"
#include "bus.h"
#include "running_firmware.h"
#include "settings.h"
#include "state_dir.h"
#include "text.h"
#include "usb_gadget.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace zemro::simunit {

namespace {

std::atomic<bool> stopping{false};

extern "C" void on_stop_signal(int) { stopping = true; }

// How often an idle unit looks at its timeline, so that "zemro-sim ... upgrade-mode" from
// another shell takes effect at once.
constexpr auto LOOK_EVERY = std::chrono::milliseconds(20);

std::mutex say_lock;

void say(const std::string& line) {
    std::lock_guard guard(say_lock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

GadgetIdentity identity_of(Identity who) {
    const BusEntry entry = unit_entry(who == Identity::boot ? Kind::boot : Kind::app);
    const auto narrow = [](const std::optional<std::wstring>& text) {
        std::string out;
        for (wchar_t c : text.value_or(L"")) out += static_cast<char>(c);  // ASCII names
        return out;
    };
    return {entry.vendor_id, entry.product_id, narrow(entry.manufacturer), narrow(entry.product)};
}

const char* described(Identity who) {
    return who == Identity::boot ? "0416:3f00, the bootloader (upgrade mode)"
                                 : "04d8:00cd, the running firmware";
}

timespec span_of(Clock::duration d) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, Clock::duration::zero()))
            .count();
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// One unit on its gadget: on the bus under the identity its timeline gives, answering what the
// host writes with the same bootloader or running firmware that a handle of the drop-in library
// talks to.
class UnitServer {
public:
    UnitServer(unsigned unit, UsbGadget& gadget) : unit_(unit), gadget_(gadget) {}

    void run() {
        while (!stopping) {
            const Settings settings = read_settings(unit_);
            StateDir state(*settings.state_dir);
            follow(state.on_bus(settings), settings);
            if (bound_ == Identity::none) {
                std::this_thread::sleep_for(LOOK_EVERY);
                continue;
            }
            serve_once(settings, state);
        }
        gadget_.unbind();
    }

private:
    std::string name() const { return printf_text("unit %u (%s)", unit_, gadget_.udc().c_str()); }

    // Leaves the bus and comes back as the timeline says: a restart, a fault, a person's
    // "zemro-sim ... upgrade-mode".
    void follow(Identity who, const Settings& settings) {
        if (who == bound_) return;
        gadget_.unbind();
        responder_.reset();
        outgoing_.reset();
        bound_ = who;
        if (who == Identity::none) {
            say(name() + ": off the bus.");
            return;
        }
        gadget_.bind(identity_of(who));
        if (who == Identity::boot)
            responder_ = std::make_unique<Bootloader>();
        else
            responder_ = std::make_unique<RunningFirmware>(settings.app_stream_ms);
        say(name() + ": on the bus as " + described(who) + ".");
    }

    // Waits for the host's next report or until a report of ours is due, and handles it.
    void serve_once(const Settings& settings, StateDir& state) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> due;
        if (!outgoing_) {
            due = responder_->next_due();
            if (due && *due <= now) {
                outgoing_ = responder_->take();
                due.reset();
            }
        }
        // While the host does not collect the report we hold, there is nothing more to send.
        pollfd p{gadget_.fd(), static_cast<short>(POLLIN | (outgoing_ ? POLLOUT : 0)), 0};
        const timespec wait = span_of(due ? std::min(*due - now, Clock::duration(LOOK_EVERY))
                                          : Clock::duration(LOOK_EVERY));
        if (::ppoll(&p, 1, &wait, nullptr) <= 0) return;
        if (p.revents & POLLIN) take_report(settings, state);
        if (outgoing_ && (p.revents & POLLOUT)) {
            const ssize_t n = ::write(gadget_.fd(), outgoing_->data(), outgoing_->size());
            if (n >= 0 || errno != EAGAIN) outgoing_.reset();
        }
    }

    void take_report(const Settings& settings, StateDir& state) {
        std::uint8_t buffer[1 + 1024];
        // The host's write as hid_write got it: hidapi sends report number 0 as nothing, so the
        // bootloader's packets come without it, while the version query's first byte 0xB4
        // travels as the first byte on the wire.
        const bool boot = bound_ == Identity::boot;
        buffer[0] = 0;
        const ssize_t n = ::read(gadget_.fd(), buffer + 1, sizeof buffer - 1);
        if (n <= 0) return;
        const std::span<const std::uint8_t> report(boot ? buffer : buffer + 1,
                                                   static_cast<std::size_t>(n) + (boot ? 1 : 0));
        // What the library's hid_write would fail with (a unit that leaves mid-write) shows on
        // the bus only as the unit leaving, which the next look at the timeline does.
        responder_->write(report, settings, state);
    }

    unsigned unit_;
    UsbGadget& gadget_;
    Identity bound_ = Identity::none;
    std::unique_ptr<Responder> responder_;
    std::optional<std::vector<std::uint8_t>> outgoing_;  // taken from the responder, not yet sent
};

// One gadget per unit, each on its own UDC: those named, else the free ones in name order.
std::vector<std::unique_ptr<UsbGadget>> make_gadgets(const GadgetOptions& options, unsigned units) {
    for (const std::string& name : remove_leftover_gadgets())
        say("Removed the gadget " + name + ", left behind by a zemro-sim that has ended.");
    std::vector<std::string> udcs = options.udcs.empty() ? free_udcs() : options.udcs;
    if (udcs.size() < units)
        throw std::runtime_error(printf_text(
            "%u unit%s need%s as many free USB device controllers, and there %s only %zu. Load "
            "dummy_hcd with num=%u, or name the controllers with --udc.",
            units, units == 1 ? "" : "s", units == 1 ? "s" : "", udcs.size() == 1 ? "is" : "are",
            udcs.size(), units));
    std::vector<std::unique_ptr<UsbGadget>> gadgets;
    for (unsigned unit = 1; unit <= units; ++unit)
        gadgets.push_back(
            std::make_unique<UsbGadget>(gadget_name(unit), udcs[unit - 1], options.packet_bytes));
    return gadgets;
}

}  // namespace

int serve_gadget(const GadgetOptions& options) {
    // Every unit's settings and state are found as the library finds them.
    ::setenv("ZEMRO_SIM_STATE", options.state_dir.c_str(), 1);
    const Settings settings = read_settings();
    if (settings.replay) {
        std::fputs("A recorded session (ZEMRO_SIM_REPLAY) is played by the drop-in library only, "
                   "not by a gadget.\n",
                   stderr);
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::vector<std::unique_ptr<UsbGadget>> gadgets;
    try {
        gadgets = make_gadgets(options, settings.units);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    std::atomic<int> status{0};
    std::vector<std::thread> threads;
    for (unsigned unit = 1; unit <= settings.units; ++unit)
        threads.emplace_back([&, unit] {
            try {
                UnitServer(unit, *gadgets[unit - 1]).run();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "unit %u: %s\n", unit, e.what());
                status = 1;
                stopping = true;
            }
        });
    say(printf_text("Serving %u simulated unit%s over USB. Stop with Ctrl+C.", settings.units,
                    settings.units == 1 ? "" : "s"));
    for (std::thread& t : threads) t.join();
    gadgets.clear();
    return status;
}

}  // namespace zemro::simunit
