// The unit's ISP bootloader (0416:3F00): takes 64-byte command packets and answers each with one
// 64-byte reply that echoes the 16-bit byte sum of the packet it received. Writes APROM into
// aprom.bin, records every packet in packets.log and every command it should never have been
// sent in violations.log.
//
// There is one bootloader per unit, whoever talks to it: the running write (where the next
// continuation packet goes) lives in the state directory, so packets from several handles or
// processes all go into the one write, as on the real chip. The replies go to the handle that
// sent the packet.
#pragma once

#include "responder.h"
#include "state_files.h"

#include <deque>
#include <filesystem>
#include <memory>

namespace zemro::simunit {

inline constexpr std::size_t PACKET_BYTES = 64;

// The sum of all bytes modulo 65536, as the bootloader echoes it.
std::uint16_t byte_sum16(std::span<const std::uint8_t> bytes);

// Command codes the updater may send at all; anything else is a violation.
bool command_allowed(std::uint32_t code);

class Bootloader final : public Responder {
public:
    Bootloader() = default;
    ~Bootloader() override;
    Bootloader(const Bootloader&) = delete;
    Bootloader& operator=(const Bootloader&) = delete;

    std::optional<std::string> write(std::span<const std::uint8_t> report, const Settings& settings,
                                     StateDir& state) override;
    std::optional<Clock::time_point> next_due() const override;
    std::vector<std::uint8_t> take() override;
    void wait_ran_out() override;

private:
    // The running write: from CMD_UPDATE_APROM until its last byte.
    struct Write {
        std::uint32_t start = 0;
        std::uint32_t total = 0;
        std::uint32_t done = 0;
        bool storing = false;  // false when the write was refused (outside APROM)
    };

    struct Reply {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        bool held = false;  // late: not sent until a read has waited in vain
        // Paused: not sent until this file exists (empty: not paused).
        std::filesystem::path until;
    };

    void begin_write(const std::uint8_t* packet, const Settings& settings, StateDir& state);
    void continue_write(const std::uint8_t* packet, StateDir& state);
    void store(const Write& w, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count,
               StateDir& state);
    void close_aprom();

    std::deque<Reply> replies_;
    std::uint64_t write_packet_ = 0;    // 1 for CMD_UPDATE_APROM, 2 for the first continuation...
    std::unique_ptr<ApromFile> aprom_;  // open while a write stores into APROM
};

}  // namespace zemro::simunit
