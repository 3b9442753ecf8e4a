#include "isp.h"

#include "error_report.h"
#include "text_helpers.h"

#include <algorithm>
#include <limits>

namespace zemro::isp {

namespace {

// Every multi-byte field of a packet and a reply is little-endian, packed byte by byte so the
// layout does not depend on the host.
void put_u32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint16_t get_u16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t get_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A reply must hold every byte we are about to read from it; nothing is read past its end.
// This is a plain runtime error on purpose: callers that carry on after a failed identification
// catch ISPError only, and a truncated reply is a different fault.
void require_length(const std::vector<std::uint8_t>& reply, std::size_t needed, std::uint32_t cmd) {
    if (reply.size() < needed)
        raise<std::runtime_error>(printf_text(
            "The reply to command 0x%x was %zu bytes long, too short to hold the %zu bytes read "
            "from it.",
            static_cast<unsigned>(cmd), reply.size(), needed));
}

bool allowed(std::uint32_t cmd) {
    return std::find(ALLOWED.begin(), ALLOWED.end(), cmd) != ALLOWED.end();
}

}  // namespace

std::uint16_t checksum16(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : data) sum += b;
    return static_cast<std::uint16_t>(sum);
}

ISP::ISP(hid::Device& device, LogFn log_fn, ReplyWaits reply_waits)
    : dev(device), log(std::move(log_fn)), waits(reply_waits) {}

std::optional<std::vector<std::uint8_t>> ISP::send(std::uint32_t cmd,
                                                   std::span<const std::uint8_t> payload,
                                                   std::optional<int> timeout_ms,
                                                   bool expect_reply) {
    if (!allowed(cmd))
        raise<ISPError>(printf_text("refusing to send command 0x%x - not on the allow list",
                                    static_cast<unsigned>(cmd)));
    if (payload.size() > DATA_MAX)
        raise<ISPError>(printf_text("payload of %zu exceeds %zu", payload.size(), DATA_MAX));

    // Report number 0, then the 64-byte packet: command, packet number, payload, zeros.
    std::array<std::uint8_t, PKT + 1> report{};
    std::uint8_t* packet = report.data() + 1;
    put_u32(packet, cmd);
    put_u32(packet + 4, index);
    std::copy(payload.begin(), payload.end(), packet + DATA_OFF);
    const std::uint16_t expected = checksum16({packet, PKT});

    if (look_for_late_) drop_stale_replies();
    // The count the library returns is not looked at: a write that failed shows up as a
    // missing reply.
    dev.write(report);
    // The number advances for every packet written, whether or not its reply then comes.
    index += 2;
    if (!expect_reply) {
        // Should the unit answer it after all, no one waits for that reply.
        look_for_late_ = true;
        return std::nullopt;
    }

    // A reply that comes after its wait is over can come at any later moment, so from then on
    // every packet looks first; while every reply comes in time, none can be waiting.
    look_for_late_ = true;
    std::vector<std::uint8_t> reply = dev.read(PKT, timeout_ms.value_or(waits.command_ms));
    if (reply.empty()) waited_in_vain_ = true;
    look_for_late_ = waited_in_vain_;
    if (reply.empty())
        raise<ISPError>(printf_text("the unit did not answer command 0x%x. It is usually not in "
                                    "upgrade mode - see the front LED.",
                                    static_cast<unsigned>(cmd)));
    require_length(reply, 2, cmd);
    // The bootloader echoes the sum of what it received. A mismatch is worth a note but has
    // never meant a failed command, so the reply is still used.
    const std::uint16_t echo = get_u16(reply, 0);
    if (echo != expected && log)
        log(printf_text("  note: checksum echo was 0x%04x, expected 0x%04x", echo, expected));
    return reply;
}

void ISP::drop_stale_replies() {
    // Nothing in a reply says which packet it answers, so a reply that came after its wait ran
    // out would be read as this packet's, and every later packet's as the one after it. The
    // bootloader sends nothing unasked: whatever is waiting now is such a late reply, of this
    // conversation or of one before it on the same unit. A read error here is left for this
    // packet's own read to report. The bound keeps a device that streams reports from holding
    // the link here.
    constexpr int MOST_DROPPED = 64;
    int dropped = 0;
    try {
        while (dropped < MOST_DROPPED && !dev.read(PKT, 0).empty()) ++dropped;
    } catch (const std::runtime_error&) {
    }
    if (dropped && log)
        log(printf_text("  note: dropped %d repl%s that came after %s wait had run out", dropped,
                        dropped == 1 ? "y" : "ies", dropped == 1 ? "its" : "their"));
}

void ISP::connect() {
    index = 1;
    waited_in_vain_ = false;
    look_for_late_ = true;
    send(CMD_CONNECT);
    // The bootloader takes the number we will go on from in the payload of this packet, which
    // carries that same number as its own.
    std::array<std::uint8_t, 4> sync{};
    put_u32(sync.data(), index);
    send(CMD_SYNC_PACKNO, sync);
}

std::uint32_t ISP::device_id() {
    std::vector<std::uint8_t> reply = *send(CMD_GET_DEVICEID);
    require_length(reply, DATA_OFF + 4, CMD_GET_DEVICEID);
    return get_u32(reply, DATA_OFF);
}

std::uint8_t ISP::fw_version() {
    std::vector<std::uint8_t> reply = *send(CMD_GET_VERSION);
    require_length(reply, DATA_OFF + 1, CMD_GET_VERSION);
    return reply[DATA_OFF];
}

std::size_t ISP::write_aprom(std::span<const std::uint8_t> image, std::uint32_t start,
                             const ProgressFn& progress) {
    // The length travels as an unsigned 32-bit number.
    if (image.size() > std::numeric_limits<std::uint32_t>::max())
        raise<ISPError>(printf_text(
            "an image of %zu bytes is too large for the bootloader; nothing was written.",
            image.size()));
    const std::size_t total = image.size();

    // First packet: start address, total length, then as much of the image as fits.
    std::array<std::uint8_t, DATA_MAX> first{};
    put_u32(first.data(), start);
    put_u32(first.data() + 4, static_cast<std::uint32_t>(total));
    std::size_t done = std::min(total, FIRST_MAX);
    std::copy_n(image.begin(), done, first.begin() + 8);
    send(CMD_UPDATE_APROM, first, waits.write_ms);
    if (progress) progress(done, total);

    // Continuation packets carry the rest, 56 bytes at a time; send pads the last with zeros.
    while (done < total) {
        const std::size_t n = std::min(total - done, DATA_MAX);
        send(CMD_CONTINUATION, image.subspan(done, n), waits.write_ms);
        done += n;
        if (progress) progress(done, total);
    }
    return done;
}

void ISP::run_aprom() {
    // The bootloader leaves the bus to start the firmware and sends no reply.
    send(CMD_RUN_APROM, {}, std::nullopt, false);
}

}  // namespace zemro::isp
