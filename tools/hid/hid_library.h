// The HID library (hidapi), loaded when a device function first needs it and never at start, so
// that everything before the first device access works without it. Shared by the bootloader link
// and the updater's probes.
#pragma once

#include <hidapi/hidapi.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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
};

// The loaded and started library, or nullptr when none can be used. Loads on the first call only;
// later calls answer the same. Thread-safe. ZEMRO_HIDAPI, when set, names the one library file to
// try; otherwise Linux tries libhidapi-hidraw.so.0, then libhidapi-libusb.so.0, and Windows the
// hidapi.dll beside the program, then "hidapi.dll" through the normal search.
const Api* api();

// What became of that loading, for the messages that tell a person why no device can be reached:
// a library that is not there wants installing, one that is there but fails to start wants its
// own reason shown. Loads as api() does, once, and answers the same on every thread.
struct LoadStatus {
    std::string path;      // the file that was loaded, as the system found it; empty when none was
    bool started = false;  // its hid_init succeeded, and api() gives its functions
    std::string failure;   // when it did not start: the library's own reason, hid_error(NULL)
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
    // the same ids can each be opened; otherwise as above.
    Device(const Api& hid, const DeviceInfo& listed);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Writes one output report, the first byte being the report number. Returns what the
    // library returns: the bytes written, or -1.
    int write(std::span<const std::uint8_t> report);

    // Reads one input report of at most `max` bytes, waiting up to `timeout_ms`. Empty when the
    // time-out passed; throws std::runtime_error when the library reports an error.
    std::vector<std::uint8_t> read(std::size_t max, int timeout_ms);

    // The library's description of the last error on this device.
    std::string last_error() const;

private:
    template <class Open>
    Device(const Api& hid, std::uint16_t vid, std::uint16_t pid, const std::string& where,
           Open open);

    const Api& hid_;
    hid_device* dev_;
};

}  // namespace zemro::hid
