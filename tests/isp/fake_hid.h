// A HID library of the tests' own: a bootloader that answers like the unit's (or not, as a test
// asks), with every report written kept for inspection, and a bus listing of the test's choosing.
#pragma once

#include "hid_library.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fake {

using Bytes = std::vector<std::uint8_t>;

struct Listed {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::wstring> manufacturer;  // nullopt: the library gives a null string
    std::optional<std::wstring> product;
};

struct Bus {
    // Every output report as written: the report number, then the packet.
    std::vector<Bytes> written;
    // The reply to one 64-byte packet; nullopt sends none (the read then times out, at once, on
    // the library's own clock). An empty reply is a zero-length report. Starts as `unit_reply`.
    std::function<std::optional<Bytes>(const Bytes& packet)> reply;
    bool read_fails = false;      // reads report an error instead of data
    std::vector<int> read_waits;  // the time-out of each read, in milliseconds
    std::vector<Listed> listed;
    bool open_fails = false;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> opened;  // ids of each open attempt
    int closes = 0;

    std::vector<Bytes> pending;  // replies not read yet
};

// The bus of the current test; `reset` gives a fresh one with a bootloader at 0416:3F00.
Bus& bus();
void reset();

// What the unit's bootloader answers: the packet's sum as the echo, its device id 0x01B46F11 to
// CMD_GET_DEVICEID and its version 0x32 to CMD_GET_VERSION.
Bytes unit_reply(const Bytes& packet);

// The packets written so far, without the report number.
std::vector<Bytes> packets();

const zemro::hid::Api& api();

}  // namespace fake
