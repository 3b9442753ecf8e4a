// The HID library (hidapi), loaded when a device function first needs it and never at start, so
// that everything before the first device access works without it. Shared by the bootloader link
// and the updater's probes.
#pragma once

#include <hidapi/hidapi.h>

#include "clock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zemro::hid {

// The functions we use, resolved by name from the loaded library.
struct Api {
    decltype(&::hid_init) init;
    decltype(&::hid_exit) exit;
    decltype(&::hid_enumerate) enumerate;
    decltype(&::hid_free_enumeration) free_enumeration;
    decltype(&::hid_open) open;
    decltype(&::hid_write) write;
    decltype(&::hid_read_timeout) read_timeout;
    decltype(&::hid_close) close;
    decltype(&::hid_error) error;
    decltype(&::hid_open_path) open_path;  // last, so that a table of the others stays as it was
    // hidapi 0.13 and later only; null for an older library, which is still usable.
    decltype(&::hid_get_device_info) get_device_info;
    // The clock on which a read's time-out passes; null: the real one. A test's own library that
    // answers a time-out at once, instead of waiting it out, moves a clock of its own on by it.
    Clock* waits_on = nullptr;
};

// The loaded and started library, or nullptr when none can be used. Loads on the first call only;
// later calls answer the same. Thread-safe. ZEMRO_HIDAPI, when set, names the one library file to
// try; otherwise Linux tries libhidapi-hidraw.so.0, then libhidapi-libusb.so.0 through the normal
// search, and Windows only the hidapi.dll beside the program. On Windows a library is loaded by
// its full path, and what it needs is looked for beside it and in the system folder, never in the
// current folder or on PATH, where anyone could have put a file of that name.
const Api* api();

// What became of that loading, for the messages that tell a person why no device can be reached:
// a library that is not there wants installing; one that is there but does not load, lacks a
// function or does not start wants its own reason shown, since installing would not help. Loads
// as api() does, once, and answers the same on every thread.
enum class LoadOutcome {
    absent,            // no file to load
    not_loading,       // the file is there, the system would not load it
    missing_function,  // it loaded, but lacks a function we use
    not_starting,      // its hid_init failed
    started,           // api() gives its functions
};
struct LoadStatus {
    LoadOutcome outcome = LoadOutcome::absent;
    // The file loaded or tried: once loaded, as the system found it. When absent, the file that
    // ZEMRO_HIDAPI named, else empty.
    std::string path;
    bool chosen = false;  // ZEMRO_HIDAPI named the file
    // Why it could not be used: the system's reason (not_loading), the first function missing
    // (missing_function), the library's own reason (not_starting). Empty when none was given.
    std::string failure;

    bool started() const { return outcome == LoadOutcome::started; }
};
const LoadStatus& load_status();

// hidapi's wide strings as UTF-8; null gives the empty text.
std::string to_utf8(const wchar_t* text);

// A device's ids as people read them: "0416:3f00".
std::string ids_text(std::uint16_t vid, std::uint16_t pid);

struct DeviceInfo {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string manufacturer;  // empty when the device gives none
    std::string product;
    std::string path;  // the library's name for this one device, which opening by path takes
};

// Every attached HID device (0, 0) or those with the given ids, in the library's order. Safe to
// call from several threads at once: the enumerations take turns, reads on open handles do not
// wait for them.
std::vector<DeviceInfo> enumerate(const Api& hid, std::uint16_t vid = 0, std::uint16_t pid = 0);

// One opened HID device, closed when the object goes away.
class Device {
public:
    // Opens the first device with these ids; throws std::runtime_error with the library's
    // explanation when that fails. Takes turns with enumerations on other threads; the handle's
    // reads and writes then run beside them.
    Device(const Api& hid, std::uint16_t vid, std::uint16_t pid);
    // Opens the one device that an enumeration listed, by its path, so that several devices with
    // the same ids can each be opened; otherwise as above. A path can come to name another device
    // between the listing and the open (one left, another came), so the opened device's ids are
    // checked against the listed ones; a device with other ids is closed again and refused.
    Device(const Api& hid, const DeviceInfo& listed);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Writes one output report, the first byte being the report number. Returns what the
    // library returns: the bytes written, or -1.
    int write(std::span<const std::uint8_t> report);

    // Reads one input report of at most `max` bytes, waiting up to `timeout_ms`. Empty only
    // when the time-out has passed: a read that the library ends early with nothing (libusb
    // hands a zero-length packet on that way) is read again for the time that is left. Throws
    // std::runtime_error when the library reports an error, with a finished sentence that says
    // why as far as anything says it.
    std::vector<std::uint8_t> read(std::size_t max, int timeout_ms);

    // The library's description of the last error on this device, as it gave it.
    std::string last_error() const;

    // The library's path of the opened device, as an enumeration lists it; none from a library
    // too old to tell (before hidapi 0.13).
    std::optional<std::string> path() const;

private:
    template <class Open>
    Device(const Api& hid, std::uint16_t vid, std::uint16_t pid, const std::string& where,
           Open open);

    // The ids of the opened device, from the library or else from the bus's listing at `path`;
    // none when the path is no longer listed.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> opened_ids(
        const std::string& path) const;

    // Why a read failed, in words for a person, from what the library `said`; empty when
    // nothing says.
    std::string read_failure(const std::string& said) const;

    const Api& hid_;
    hid_device* dev_;
    std::uint16_t vid_;
    std::uint16_t pid_;
    std::string path_;  // the listed path it was opened by; empty when opened by ids
};

// Whether a text that the library gave for a failure says anything: an empty one, "Success",
// hidapi's libusb placeholder "hid_error is not implemented yet" and whatever the library answers
// when nothing has failed at all do not.
bool is_reason(const std::string& text);

}  // namespace zemro::hid
