// The window model on a bench that a test controls: a unit that runs its firmware or waits in its
// bootloader, an update server that serves from a table, a clock whose pauses pass at once,
// dialogs answered from lists, and jobs that run to their end inside `start`. Nothing sleeps,
// nothing needs a toolkit, a bus or a network.
#pragma once

#include "fake_dialogs.h"
#include "flow_fakes.h"

#include "isp.h"
#include "job_runner.h"
#include "sha256.h"
#include "text_helpers.h"
#include "window_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zemro::model::testing {

using update::testing::FakeClock;
using update::testing::FakeFetch;
namespace msg = update::msg;

// One unit on the bench, on the fake clock. It runs `version` from the start (none: no unit on
// the bus) and enters upgrade mode when the person does it (`upgrade_mode`), or at
// `upgrade_at` seconds. A write stores the image, fails when `flash_error` says so, and restarts
// the unit on the version that the image carries as "ZEMROFW:<version>".
struct Bench {
    explicit Bench(FakeClock& c) : clock(c) {}

    FakeClock& clock;
    std::optional<std::string> version = std::string("1.1.16");
    bool booted = false;  // in its bootloader
    std::optional<double> upgrade_at;
    std::optional<std::string> flash_error;
    bool silent_after_write = false;  // comes back, but never answers the version query
    std::vector<std::uint8_t> aprom;
    int flashes = 0;
    int bus_tests = 0;  // how often anyone asked whether the bootloader is there

    void upgrade_mode() { booted = true; }
    bool in_upgrade_mode() {
        ++bus_tests;
        if (upgrade_at && clock.elapsed() >= *upgrade_at) booted = true;
        return booted;
    }
};

class BenchUnit final : public update::RunningUnit {
public:
    explicit BenchUnit(Bench& bench) : bench_(bench) {}
    bool present() override { return !bench_.booted && bench_.version.has_value(); }
    std::string version(const isp::LogFn& log) override {
        if (present() && !bench_.version->empty()) return *bench_.version;
        if (log) log("  could not read the running version: no device");
        return "";
    }

private:
    Bench& bench_;
};

class BenchBootloader final : public update::Bootloader {
public:
    explicit BenchBootloader(Bench& bench) : bench_(bench) {}
    bool in_upgrade_mode() override { return bench_.in_upgrade_mode(); }
    bool flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
               const isp::ProgressFn& progress, bool dry_run) override {
        ++bench_.flashes;
        log("opened 0416:3f00");
        if (dry_run) {
            log("DRY RUN - stopping here. Nothing was written.");
            return false;
        }
        log("writing " + std::to_string(image.size()) + " bytes");
        bench_.aprom.assign(image.begin(), image.begin() + static_cast<long>(image.size() / 2));
        progress(image.size() / 2, image.size());
        if (bench_.flash_error) throw isp::ISPError(*bench_.flash_error);
        bench_.aprom.assign(image.begin(), image.end());
        progress(image.size(), image.size());
        // The new firmware starts and reports the version its image carries.
        const std::string text(image.begin(), image.end());
        const auto at = text.find("ZEMROFW:");
        bench_.version = bench_.silent_after_write ? std::string()
                         : at == std::string::npos
                             ? std::string("?")
                             : text.substr(at + 8, text.find('\0', at) - at - 8);
        bench_.booted = false;
        return true;
    }

private:
    Bench& bench_;
};

// An image that carries `version` the way the unit's firmware reports it.
inline std::vector<std::uint8_t> firmware_image(const std::string& version,
                                                std::size_t size = 500) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    const std::string marker = "ZEMROFW:" + version;
    std::copy(marker.begin(), marker.end(), image.begin() + 100);
    image[100 + marker.size()] = 0;
    return image;
}

inline const std::string MANIFEST_URL = "https://updates.example/latest.json";
inline const std::string IMAGE_URL = "https://updates.example/zemro-1.1.17.bin";

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = firmware_image("1.1.17");
        publish(image);
        make();
    }

    // Serves `published` as firmware 1.1.17 with its size, SHA-256 and checksum.
    void publish(const std::vector<std::uint8_t>& published) {
        const update::json firmware = {
            {"version", "1.1.17"},
            {"file", "zemro-1.1.17.bin"},
            {"size", published.size()},
            {"url", IMAGE_URL},
            {"sha256", sha256_hex(published)},
            {"checksum", printf_text("%04x", isp::checksum16(published))}};
        fetch->bodies = {{MANIFEST_URL, update::json{{"firmware", firmware}}.dump()},
                         {IMAGE_URL, std::string(published.begin(), published.end())}};
    }

    // A new model on the bench, opened: its two lines, then the demo state or (with
    // `first_job`) the check, which runs to its end at once; nothing is drained yet.
    void make(WindowArgs args = {}, bool first_job = false) {
        jobs_started = 0;
        held.clear();
        UpdaterSetup setup;
        setup.unit = std::make_shared<BenchUnit>(bench);
        setup.bootloader = std::make_shared<BenchBootloader>(bench);
        setup.fetch = [f = fetch](const std::string& url) { return (*f)(url); };
        setup.clock = clock;
        setup.update_address = [this](const isp::LogFn& log) {
            for (const std::string& line : passed_over) log(line);
            return address;
        };
        setup.dialogs = dialogs;
        setup.queue = q;
        setup.start_job = [this](std::shared_ptr<MessageQueue> queue, Job job) {
            ++jobs_started;
            if (hold_jobs)
                held.push_back([queue, job] { run_job(*queue, job); });
            else
                run_job(*queue, job);
        };
        setup.first_job = first_job;
        m = std::make_unique<WindowModel>(std::move(args), std::move(setup));
        m->open();
    }

    // Applies one message as the pump would.
    void apply(const update::Message& message) {
        q->push(message);
        m->_pump();
    }

    const Shown& shown() const { return m->shown(); }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Bench bench{*clock};
    std::shared_ptr<FakeFetch> fetch = std::make_shared<FakeFetch>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<MessageQueue> q = std::make_shared<MessageQueue>();
    std::string address = MANIFEST_URL;    // "" for none
    std::vector<std::string> passed_over;  // the files the address passed over, one line each
    bool hold_jobs = false;                // jobs wait in `held` until the test runs them
    std::vector<std::function<void()>> held;
    int jobs_started = 0;
    std::vector<std::uint8_t> image;
    std::unique_ptr<WindowModel> m;
};

}  // namespace zemro::model::testing
