// A world for the update flow that a test controls: a clock whose pauses pass at once, a running
// unit and a bootloader that follow a script on that clock, and a sink that writes down every
// message as one line of text, so a test compares whole sequences.
#pragma once

#include "bootloader_lock.h"
#include "clock.h"
#include "flow_message.h"
#include "unit.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zemro::update::testing {

// The lines a sink wrote down, in order; `a + b` is `a` followed by `b`.
using Lines = std::vector<std::string>;
inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Time starts at 0 and moves only when something sleeps on it.
class FakeClock final : public Clock {
public:
    time_point now() override { return t_; }
    void sleep(Seconds how_long) override { t_ += std::chrono::duration_cast<duration>(how_long); }
    // Seconds since the start.
    double elapsed() const { return std::chrono::duration<double>(t_ - time_point{}).count(); }

private:
    time_point t_{};
};

// Messages as lines: "log: text", "status: text [state]", "progress: 500", "watch: false".
struct Recorder {
    std::vector<std::string> lines;

    Post sink() {
        return [this](Message message) { lines.push_back(shown(message)); };
    }

    static std::string shown(const Message& message) {
        struct Show {
            std::string operator()(const msg::Log& m) const { return m.text; }
            std::string operator()(const msg::Status& m) const {
                return m.text + " [" + std::string(state_name(m.state)) + "]";
            }
            std::string operator()(const msg::Device& m) const { return m.version; }
            std::string operator()(const msg::Server& m) const { return m.version; }
            std::string operator()(const msg::Button& m) const {
                // The label names the action: a label that disagrees with it is shown as such.
                const bool agrees = (m.action == PrimaryAction::update) ==
                                    (m.label == update_firmware_button().label);
                return agrees ? m.label : m.label + " (starts the other job)";
            }
            std::string operator()(const msg::Progress& m) const { return std::to_string(m.value); }
            std::string operator()(const msg::Bar& m) const { return flag(m.on); }
            std::string operator()(const msg::Steps& m) const { return flag(m.on); }
            std::string operator()(const msg::Watch& m) const { return flag(m.on); }
            std::string operator()(const msg::Found&) const { return "-"; }
            std::string operator()(const msg::Fail& m) const { return m.text; }
            std::string operator()(const msg::Done&) const { return "-"; }
            static std::string flag(bool on) { return on ? "true" : "false"; }
        };
        return std::string(kind_name(message)) + ": " + std::visit(Show{}, message);
    }
};

// The unit in its running firmware: on the bus from `back_at` on (never when unset), answering
// the version query with `answer` ("" for a unit that never answers). A query that gets no
// version says so through the log callback, as the real query does when it cannot open the unit.
class FakeUnit final : public RunningUnit {
public:
    explicit FakeUnit(FakeClock& clock) : clock_(clock) {}

    std::optional<double> back_at;
    std::string answer;
    Seconds present_takes{0};  // how long one test of the bus lasts
    int queries = 0;

    bool present() override {
        clock_.sleep(present_takes);
        return back_at && clock_.elapsed() >= *back_at;
    }
    std::string version(const isp::LogFn& log) override {
        ++queries;
        if (present() && !answer.empty()) return answer;
        if (log) log("  could not read the running version: no device");
        return "";
    }

private:
    FakeClock& clock_;
};

// The unit in its bootloader: on the bus from `appears_at` on (never when unset). Its flash logs
// one line, reports two packets and starts the image, or stops after a dry run; `flash_error`
// makes it fail after the first packet instead.
class FakeBootloader final : public Bootloader {
public:
    explicit FakeBootloader(FakeClock& clock) : clock_(clock) {}

    std::optional<double> appears_at;
    std::optional<std::string> flash_error;
    std::optional<std::string> lock_holder;  // another program holds the bootloader lock
    int tests = 0;
    int flashes = 0;

    bool in_upgrade_mode() override {
        ++tests;
        return appears_at && clock_.elapsed() >= *appears_at;
    }
    bool flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
               const isp::ProgressFn& progress, bool dry_run) override {
        ++flashes;
        if (lock_holder) throw isp::BootloaderBusy(isp::lock_busy_text(*lock_holder));
        if (dry_run) {
            log("DRY RUN - stopping here. Nothing was written.");
            return false;
        }
        log("writing " + std::to_string(image.size()) + " bytes");
        // Two packets at once: the throttle posts the first and holds the second back.
        progress(image.size() / 4, image.size());
        progress(image.size() / 2, image.size());
        if (flash_error) throw isp::ISPError(*flash_error);
        progress(image.size(), image.size());
        return true;
    }

private:
    FakeClock& clock_;
};

// A fetch that serves `bodies` by address and fails with `error` for any other.
struct FakeFetch {
    std::vector<std::pair<std::string, std::string>> bodies;
    std::string error = "Could not connect to server";
    std::vector<std::string> asked;

    std::vector<std::uint8_t> operator()(const std::string& url) {
        asked.push_back(url);
        for (const auto& [address, body] : bodies)
            if (address == url) return {body.begin(), body.end()};
        throw std::runtime_error(error);
    }
};

}  // namespace zemro::update::testing
