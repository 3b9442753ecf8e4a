/*
 * Runs the simulator tool as a child process for one test and polls the HID library until the bus
 * shows the expected devices. The constructor starts the program; stop() interrupts it, keeps its
 * result in finished_ and waits for both identities to disappear. Once finished_ is set, later
 * calls answer from that stored result.
 */
#include "gadget_unit.h"

#include "hid_library.h"
#include "sim_env.h"

#include <signal.h>

#include <thread>

namespace zemro::usb_test {

Env unit_env(const std::filesystem::path& state, const Env& settings) {
    Env env = test::sim_unit_env(state);
    // Assigned last, so a test's value replaces the cleared one.
    for (const auto& [name, value] : settings) env[name] = value;
    return env;
}

GadgetUnit::GadgetUnit(const Env& env, std::vector<std::string> args) {
    const auto state = env.at("ZEMRO_SIM_STATE");
    args.insert(args.begin(), {state.value_or(""), "gadget"});
    started_ = start_program(ZEMRO_SIM_TOOL, args, env);
}

GadgetUnit::~GadgetUnit() { stop(); }

bool GadgetUnit::stop() {
    if (finished_) return finished_->status == 0;
    interrupt(started_);
    // Taking a unit off the bus and its gadget apart takes a moment under emulation.
    const bool ended = ended_within(started_, std::chrono::seconds(20));
    // A program that outlasts the 20 seconds is killed, and stop() then returns false whatever its
    // status.
    if (!ended) ::kill(started_.pid, SIGKILL);
    finished_ = finish(started_);
    // Until the library no longer lists them, the next test's units could be taken for these.
    const bool gone = wait_listed(BOOT_VID, BOOT_PID, 0) && wait_listed(APP_VID, APP_PID, 0);
    return ended && gone && finished_->status == 0;
}

std::string GadgetUnit::output() const {
    if (finished_) return finished_->out + finished_->err;
    return read_file(started_.out_path) + read_file(started_.err_path);
}

std::vector<std::string> listed_paths(std::uint16_t vid, std::uint16_t pid) {
    std::vector<std::string> paths;
    if (const hid::Api* hid = hid::api())
        for (const hid::DeviceInfo& d : hid::enumerate(*hid, vid, pid)) paths.push_back(d.path);
    return paths;
}

bool wait_listed(std::uint16_t vid, std::uint16_t pid, std::size_t count,
                 std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The list is read before the clock, so even a limit of zero gets one look at the bus.
    while (listed_paths(vid, pid).size() != count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace zemro::usb_test
