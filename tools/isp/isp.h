// Nuvoton's ISP command set, spoken to the unit's bootloader (LDROM) over 64-byte HID reports.
// Every packet leaves through `ISP::send`, which refuses any command off the allow list before a
// byte reaches the device: erasing the chip, writing its configuration or data flash, resetting
// and every other command cannot be sent from anywhere, and LDROM is never written.
#pragma once

#include "hid_library.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemro::isp {

inline constexpr std::size_t PKT = 64;                   // bytes in one packet and one reply
inline constexpr std::size_t DATA_OFF = 8;               // payload start in a packet and a reply
inline constexpr std::size_t DATA_MAX = PKT - DATA_OFF;  // 56
inline constexpr std::size_t FIRST_MAX = DATA_MAX - 8;   // 48 image bytes in a write's first packet

inline constexpr std::uint16_t NUVOTON_VID = 0x0416;
inline constexpr std::uint16_t ISP_PID = 0x3F00;

inline constexpr std::uint32_t CMD_UPDATE_APROM = 0xA0;
inline constexpr std::uint32_t CMD_UPDATE_CONFIG = 0xA1;
inline constexpr std::uint32_t CMD_READ_CONFIG = 0xA2;
inline constexpr std::uint32_t CMD_ERASE_ALL = 0xA3;
inline constexpr std::uint32_t CMD_SYNC_PACKNO = 0xA4;
inline constexpr std::uint32_t CMD_GET_VERSION = 0xA6;
inline constexpr std::uint32_t CMD_RUN_APROM = 0xAB;
inline constexpr std::uint32_t CMD_RUN_LDROM = 0xAC;
inline constexpr std::uint32_t CMD_RESET = 0xAD;
inline constexpr std::uint32_t CMD_CONNECT = 0xAE;
inline constexpr std::uint32_t CMD_GET_DEVICEID = 0xB1;
inline constexpr std::uint32_t CMD_UPDATE_DATAFLASH = 0xC3;
inline constexpr std::uint32_t CMD_ERASE_SPIFLASH = 0xD0;
inline constexpr std::uint32_t CMD_UPDATE_SPIFLASH = 0xD1;
inline constexpr std::uint32_t CMD_RESEND_PACKET = 0xFF;
inline constexpr std::uint32_t CMD_CONTINUATION = 0x00;  // every packet of a write after the first

// The only codes `send` lets out.
inline constexpr std::array<std::uint32_t, 8> ALLOWED = {
    CMD_CONNECT,     CMD_SYNC_PACKNO,  CMD_GET_DEVICEID, CMD_GET_VERSION,
    CMD_READ_CONFIG, CMD_UPDATE_APROM, CMD_RUN_APROM,    CMD_CONTINUATION};

// The sum of all bytes modulo 65536; shown to people as "%04x".
std::uint16_t checksum16(std::span<const std::uint8_t> data);

// The bootloader link's error; its message is meant for a person.
class ISPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using LogFn = std::function<void(const std::string&)>;
using ProgressFn = std::function<void(std::size_t done, std::size_t total)>;

// How long the link waits for the bootloader's reply, in milliseconds: to a command, and to a
// packet of a write, which the bootloader answers only once it has programmed the flash.
struct ReplyWaits {
    int command_ms = 3000;
    int write_ms = 15000;
};

// One conversation with an opened bootloader. It never opens or closes the handle.
class ISP {
public:
    explicit ISP(hid::Device& dev, LogFn log = {}, ReplyWaits waits = {});

    // Builds, numbers and writes one packet and reads its reply (none when !expect_reply),
    // waiting `timeout_ms`, or the command wait when that is absent. Replies already waiting
    // before the packet goes out are late ones: they are read and dropped, with one note. They
    // are looked for where one can be: before the first packet of a conversation, and before
    // every packet once a wait for a reply has run out.
    std::optional<std::vector<std::uint8_t>> send(std::uint32_t cmd,
                                                  std::span<const std::uint8_t> payload = {},
                                                  std::optional<int> timeout_ms = std::nullopt,
                                                  bool expect_reply = true);
    void connect();
    std::uint32_t device_id();
    std::uint8_t fw_version();
    std::size_t write_aprom(std::span<const std::uint8_t> image, std::uint32_t start = 0,
                            const ProgressFn& progress = {});
    void run_aprom();

    hid::Device& dev;
    std::uint32_t index = 1;  // packet number of the next packet
    LogFn log;
    ReplyWaits waits;

private:
    void drop_stale_replies();

    bool waited_in_vain_ = false;  // a wait for a reply ran out since the last connect
    bool look_for_late_ = true;    // a reply no one waits for may be waiting now
};

}  // namespace zemro::isp
