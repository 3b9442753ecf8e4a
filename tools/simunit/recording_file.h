// A session recorded by our programs with ZEMRO_HID_RECORD: one JSON object per line, each a
// call into the HID library with its sequence number, its time in milliseconds since the program
// started, and what crossed the bus.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zemro::simunit {

struct RecordedDevice {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string manufacturer;
    std::string product;
};

struct RecordedCall {
    enum class Kind { enumerate, open, write, read, close };
    Kind kind = Kind::enumerate;
    std::uint64_t seq = 0;
    int line = 0;                 // in the file, for messages
    double t_ms = 0;              // when the call began
    double took_ms = 0;           // reads: how long the read waited
    std::uint16_t vendor_id = 0;  // enumerate, open: the ids asked for
    std::uint16_t product_id = 0;
    std::vector<RecordedDevice> devices;  // enumerate: what was listed
    int handle = 0;                       // open (when it succeeded), write, read, close
    std::vector<std::uint8_t> bytes;      // write: sent; read: received
    int result = 0;                       // write, read: what the library returned
    std::optional<std::string> error;     // a failed open, write or read: the library's words
};

// The calls in sequence order, or the reason the file cannot be replayed ("line 4: ...").
struct Recording {
    std::vector<RecordedCall> calls;
    std::optional<std::string> problem;
};

Recording read_recording(const std::filesystem::path& path);
Recording parse_recording(const std::string& text);

// One call as a person reads it in a divergence report: "write 00ae... on handle 1 (call 12)".
std::string describe(const RecordedCall& call);

}  // namespace zemro::simunit
