// The bootloader link fed any replies at all: whatever comes back, every packet that goes out is a
// 65-byte report behind report number 0, carries a command on the allow list, and is numbered in
// steps of 2 from the connect on; what the write sends is the image, in order. Failures are the
// link's own errors, never a crash.
#include "fake_hid.h"
#include "fuzz_check.h"
#include "isp.h"

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace zemro::isp;
using zemro::fuzz::check;

namespace {

std::uint32_t le32(const fake::Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Checks every report written so far and gives the image bytes the write packets carried.
fake::Bytes check_written(std::size_t image_size) {
    fake::Bytes sent;
    std::uint32_t expected_number = 1;
    std::size_t total = 0;
    for (const fake::Bytes& report : fake::bus().written) {
        check(report.size() == PKT + 1, "every report is 65 bytes");
        check(report[0] == 0, "every report goes behind report number 0");
        const std::uint32_t cmd = le32(report, 1), number = le32(report, 5);
        check(std::find(ALLOWED.begin(), ALLOWED.end(), cmd) != ALLOWED.end(),
              "only commands on the allow list go out", std::to_string(cmd));
        if (cmd == CMD_CONNECT) expected_number = 1;
        check(number == expected_number, "packets are numbered in steps of 2 from the connect",
              std::to_string(number) + " not " + std::to_string(expected_number));
        expected_number += 2;
        if (cmd == CMD_SYNC_PACKNO)
            check(le32(report, 9) == number, "the sync packet carries its own number");
        if (cmd == CMD_UPDATE_APROM) {
            check(le32(report, 9) == 0, "the write starts at address 0");
            total = le32(report, 13);
            check(total == image_size, "the first packet carries the image's length");
            sent.assign(report.begin() + 17,
                        report.begin() + 17 + std::min<std::size_t>(total, FIRST_MAX));
        } else if (cmd == CMD_CONTINUATION) {
            const std::size_t n = std::min(total - std::min(total, sent.size()), DATA_MAX);
            check(n > 0, "no continuation after the whole image");
            sent.insert(sent.end(), report.begin() + 9,
                        report.begin() + 9 + static_cast<std::ptrdiff_t>(n));
            check(std::all_of(report.begin() + 9 + static_cast<std::ptrdiff_t>(n), report.end(),
                              [](std::uint8_t b) { return b == 0; }),
                  "the last packet is padded with zeros");
        }
    }
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zemro::fuzz::Input in(data, size);
    fake::reset();
    const std::size_t image_size = in.byte() * 4u + in.byte() % 4;
    fake::Bytes image(image_size);
    for (std::size_t i = 0; i < image_size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);

    // Each reply: the unit's own, none, a cut one, one with a wrong echo, or raw bytes.
    fake::bus().reply = [&in](const fake::Bytes& packet) -> std::optional<fake::Bytes> {
        const std::uint8_t kind = in.byte();
        fake::Bytes reply = fake::unit_reply(packet);
        switch (kind % 5) {
            case 0: return reply;
            case 1: return std::nullopt;
            case 2: reply.resize(in.byte() % 64); return reply;
            case 3: reply[0] ^= in.byte() | 1; return reply;
            default: {
                const std::string_view raw = in.take(in.byte() % 80);
                return fake::Bytes(raw.begin(), raw.end());
            }
        }
    };

    zemro::hid::Device dev(fake::api(), NUVOTON_VID, ISP_PID);
    ISP isp(dev, [](const std::string& line) { check(!line.empty(), "log lines are not empty"); });
    bool wrote = false;
    try {
        isp.connect();
        try {
            isp.device_id();
            isp.fw_version();
        } catch (const ISPError&) {
            // An unanswered identification does not end the run.
        }
        std::size_t last_done = 0;
        isp.write_aprom(image, 0, [&](std::size_t done, std::size_t total) {
            check(total == image_size && done <= total && done >= last_done, "progress only grows");
            last_done = done;
        });
        wrote = true;
        isp.run_aprom();
    } catch (const std::runtime_error&) {
        // ISPError, or a reply too short to read: the run ends with its message.
    }
    const fake::Bytes sent = check_written(image_size);
    check(std::equal(
              sent.begin(), sent.end(), image.begin(),
              image.begin() + static_cast<std::ptrdiff_t>(std::min(sent.size(), image.size()))) &&
              sent.size() <= image.size(),
          "the write sends the image, in order");
    if (wrote) check(sent.size() == image.size(), "a finished write sent the whole image");
    return 0;
}
