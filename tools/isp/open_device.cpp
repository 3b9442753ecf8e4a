#include "open_device.h"

#include "error_report.h"
#include "text_helpers.h"

#include <cctype>
#include <iostream>
#include <set>
#include <utility>

namespace zemro::isp {

namespace {

// How to get the HID library onto this kind of machine.
std::string install_advice() {
    return
#ifdef _WIN32
        "It ships with this program:\n"
        "    Reinstall the program, which puts hidapi.dll beside it.\n"
#else
        "Install it with:\n"
        "    sudo apt-get install libhidapi-hidraw0\n"
#endif
        "On Windows, put \"hidapi.dll\" beside the program: it is not looked for anywhere else.";
}

// "What happened: the reason." as one finished sentence, or "What happened, and it gave no
// reason." when there is none.
std::string with_reason(const std::string& what, std::string reason) {
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
        reason.pop_back();
    std::string text = what + (reason.empty() ? ", and it gave no reason" : ": " + reason);
    if (text.back() != '.') text += '.';
    return text;
}

// Why the HID library cannot be used. Only a library that is not there wants installing; one that
// is there and does not load, lacks a function or does not start has its file and its own reason
// shown, which tell a person (or the maker) what is wrong, and installing would not help.
std::string library_unusable_text() {
    const hid::LoadStatus& status = hid::load_status();
    const std::string unreachable = "\nNo USB device can be reached without it.";
    // ZEMRO_HIDAPI is a developer's choice: undoing it is the way back to the ordinary library.
    const std::string chosen =
        status.chosen ? "\nZEMRO_HIDAPI names this file; remove it to use the installed library."
                      : "";
    switch (status.outcome) {
        case hid::LoadOutcome::started:  // only when a caller was given no library to use
        case hid::LoadOutcome::absent:
            if (status.chosen && status.outcome == hid::LoadOutcome::absent)
                return "The HID library that ZEMRO_HIDAPI names, " + status.path +
                       ", does not exist." + unreachable + chosen;
            return "The HID library (hidapi) is not installed, so no USB device can be "
                   "reached.\n" +
                   install_advice();
        case hid::LoadOutcome::not_loading:
            return with_reason("The HID library " + status.path + " could not be loaded",
                               status.failure) +
                   unreachable + chosen;
        case hid::LoadOutcome::missing_function:
            return "The HID library " + status.path + " cannot be used: it has no function " +
                   status.failure + ", so it is not hidapi or too old a version of it." +
                   unreachable + chosen;
        case hid::LoadOutcome::not_starting: break;
    }
    return with_reason("The HID library " + status.path + " was found but could not start",
                       status.failure) +
           unreachable + chosen;
}

// The way into upgrade mode that works when the usual one does not, with the ids we looked for.
std::string recovery_text(std::uint16_t vid, std::uint16_t pid) {
    return "could not open the ISP device - nothing is answering at " + hid::ids_text(vid, pid) +
           ".\n"
           "\n"
           "THE SEQUENCE THAT WORKS WHEN THE USUAL ONE DOES NOT.\n"
           "The USB cable also powers the ZEMRO, so pulling the power lead on\n"
           "its own may not switch the unit off - and the reset button is then\n"
           "being held across something that never rebooted. Take both out, and\n"
           "connect USB last:\n"
           "\n"
           "     1. Unplug the USB cable.\n"
           "     2. Disconnect power.\n"
           "     3. Press and hold the reset button on the back.\n"
           "     4. Still holding it, reconnect power. The front LED should\n"
           "        flash red.\n"
           "     5. Let go of the button.\n"
           "     6. Plug the USB cable back in.\n"
           "\n"
           "Then run this again. If the unit is listed above under some other\n"
           "id, pass it:\n"
           "     " +
           bench_flasher_command() + " --vid 0xNNNN --pid 0xNNNN";
}

std::string or_unknown(const std::string& text) { return text.empty() ? "?" : text; }

LogFn or_standard_output(const LogFn& log) {
    return log ? log : [](const std::string& line) { std::cout << line << std::endl; };
}

// The ids to look for: each given one, or the bootloader's own when it is absent or 0.
std::pair<std::uint16_t, std::uint16_t> candidate(std::optional<std::uint16_t> vid,
                                                  std::optional<std::uint16_t> pid) {
    return {vid.value_or(0) ? *vid : NUVOTON_VID, pid.value_or(0) ? *pid : ISP_PID};
}

// Nothing answers at v:p. List everything on the bus so a unit that shows up under other ids can
// be spotted, then fail with the way into upgrade mode. One device may have several HID entries
// under one pair; it is listed once.
[[noreturn]] void nothing_answers(const hid::Api& hid, std::uint16_t v, std::uint16_t p,
                                  const LogFn& say) {
    say("no device at " + hid::ids_text(v, p) + ". Every HID device currently attached:");
    std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
    for (const hid::DeviceInfo& d : hid::enumerate(hid)) {
        if (!seen.emplace(d.vendor_id, d.product_id).second) continue;
        // The strings are the device's own: no control character of theirs reaches a terminal.
        say("   " + hid::ids_text(d.vendor_id, d.product_id) + "  " +
            or_unknown(printable_text(d.manufacturer)) + " " +
            or_unknown(printable_text(d.product)));
    }
    raise<ISPError>(recovery_text(v, p));
}

}  // namespace

std::unique_ptr<hid::Device> open_device(const hid::Api* hid, std::optional<std::uint16_t> vid,
                                         std::optional<std::uint16_t> pid, const LogFn& log) {
    const LogFn say = or_standard_output(log);
    if (!hid) raise<ISPError>(library_unusable_text());

    const auto [v, p] = candidate(vid, pid);

    // Any reason the open fails (absent, held by another program, no access) means the same
    // here: nothing answers at these ids. Only the open is absorbed: an error of the log
    // callback is not a device that failed to open.
    std::unique_ptr<hid::Device> device;
    try {
        device = std::make_unique<hid::Device>(*hid, v, p);
    } catch (const std::runtime_error&) {
    }
    if (device) {
        say("opened " + hid::ids_text(v, p));
        return device;
    }
    nothing_answers(*hid, v, p, say);
}

std::vector<hid::DeviceInfo> list_bootloaders(const hid::Api* hid, std::optional<std::uint16_t> vid,
                                              std::optional<std::uint16_t> pid) {
    if (!hid) raise<ISPError>(library_unusable_text());
    const auto [v, p] = candidate(vid, pid);
    std::vector<hid::DeviceInfo> found;
    std::set<std::string> paths;
    for (hid::DeviceInfo& d : hid::enumerate(*hid, v, p))
        if (d.vendor_id == v && d.product_id == p && paths.insert(d.path).second)
            found.push_back(std::move(d));
    return found;
}

std::vector<hid::DeviceInfo> find_bootloaders(const hid::Api* hid, std::optional<std::uint16_t> vid,
                                              std::optional<std::uint16_t> pid, const LogFn& log) {
    std::vector<hid::DeviceInfo> found = list_bootloaders(hid, vid, pid);
    if (found.empty()) {
        const auto [v, p] = candidate(vid, pid);
        nothing_answers(*hid, v, p, or_standard_output(log));
    }
    return found;
}

std::unique_ptr<hid::Device> open_device(std::optional<std::uint16_t> vid,
                                         std::optional<std::uint16_t> pid, const LogFn& log) {
    return open_device(hid::api(), vid, pid, log);
}

}  // namespace zemro::isp
