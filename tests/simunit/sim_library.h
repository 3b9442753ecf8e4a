// The simulated unit loaded with dlopen, as the product loads hidapi, with a fresh state
// directory and a clean ZEMRO_SIM_* environment for every test.
#pragma once

#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// The hidapi functions of one loaded copy of the library.
class Library {
public:
    explicit Library(const std::string& file);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    decltype(&::hid_enumerate) enumerate;
    decltype(&::hid_free_enumeration) free_enumeration;
    decltype(&::hid_open) open;
    decltype(&::hid_open_path) open_path;
    decltype(&::hid_write) write;
    decltype(&::hid_read) read;
    decltype(&::hid_read_timeout) read_timeout;
    decltype(&::hid_set_nonblocking) set_nonblocking;
    decltype(&::hid_close) close;
    decltype(&::hid_error) error;
    decltype(&::hid_get_manufacturer_string) get_manufacturer_string;

    struct Entry {
        std::uint16_t vid, pid;
        std::optional<std::wstring> manufacturer, product;  // nothing: a null string
        std::string path;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> list(std::uint16_t vid = 0, std::uint16_t pid = 0) const;
    // The ids on the bus, as "vvvv:pppp" texts.
    std::vector<std::string> ids() const;
    std::string last_error(hid_device* dev = nullptr) const;

private:
    void* handle_;
};

// One opened device, closed at the end of the scope.
class Device {
public:
    Device(const Library& lib, std::uint16_t vid, std::uint16_t pid);
    // The one device at this path, as an enumeration lists it.
    Device(const Library& lib, const std::string& path);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    explicit operator bool() const { return dev_ != nullptr; }
    int write(const Bytes& report);
    // The bytes read, empty after the time-out; nothing when the read failed.
    std::optional<Bytes> read(int timeout_ms);
    std::string error() const { return lib_.last_error(dev_); }
    hid_device* get() const { return dev_; }

private:
    const Library& lib_;
    hid_device* dev_;
};

// A 64-byte ISP packet: command, packet number, payload.
Bytes packet(std::uint32_t cmd, std::uint32_t number, const Bytes& payload = {});
// The packet as written: report number 0 in front.
Bytes report(const Bytes& packet);
std::uint16_t sum16(const Bytes& bytes);
std::uint16_t echo_of(const Bytes& reply);
std::uint32_t le32_at(const Bytes& bytes, std::size_t at);
Bytes le32(std::uint32_t v);

// The 65-byte version query of the running firmware.
Bytes version_query();

// An image that carries `version` behind the marker, `size` bytes in all. Throws
// std::invalid_argument when the marker does not fit behind the first third.
Bytes image_with_version(const std::string& version, std::size_t size);

std::optional<std::string> read_text(const std::filesystem::path& path);
Bytes read_bytes(const std::filesystem::path& path);

class SimUnitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the state directory's first use so that `seconds` have passed since it.
    void set_elapsed(double seconds);
    std::filesystem::path state_file(const char* name) const { return state_ / name; }
    // Sends the opening packets and a whole image, as a write from 0 does. Returns the next
    // packet number. Fails the test when a reply is missing or its echo is wrong.
    std::uint32_t write_image(Device& boot, const Bytes& image);
    // Asks the running firmware for its version; empty when none came in `reads` reads.
    std::string query_version(int reads = 8, int timeout_ms = 500);

    std::filesystem::path state_;
    std::optional<Library> lib_;
};

}  // namespace simtest
