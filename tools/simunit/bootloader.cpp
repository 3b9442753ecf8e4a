#include "bootloader.h"

#include "bus.h"
#include "state_files.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zemro::simunit {

namespace {

constexpr std::uint32_t UPDATE_APROM = 0xA0;
constexpr std::uint32_t GET_VERSION = 0xA6;
constexpr std::uint32_t RUN_APROM = 0xAB;
constexpr std::uint32_t GET_DEVICEID = 0xB1;
constexpr std::uint32_t CONTINUATION = 0x00;

constexpr std::uint32_t FIRST_DATA = 48;  // image bytes in the CMD_UPDATE_APROM packet
constexpr std::uint32_t NEXT_DATA = 56;   // image bytes in each continuation packet

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool listed(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The running write as the state directory's "write" file keeps it: "start total done storing".
template <class Write>
std::optional<Write> load_write(const StateDir& state) {
    const auto text = read_file(state.file("write"));
    if (!text) return std::nullopt;
    unsigned long long start = 0, total = 0, done = 0;
    int storing = 0;
    if (std::sscanf(text->c_str(), "%llu %llu %llu %d", &start, &total, &done, &storing) != 4)
        return std::nullopt;
    return Write{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(total),
                 static_cast<std::uint32_t>(done), storing != 0};
}

template <class Write>
void save_write(const StateDir& state, const std::optional<Write>& w) {
    std::error_code ec;
    if (!w) {
        std::filesystem::remove(state.file("write"), ec);
        return;
    }
    write_atomically(state.file("write"),
                     printf_text("%u %u %u %d\n", w->start, w->total, w->done, w->storing ? 1 : 0));
}

}  // namespace

std::uint16_t byte_sum16(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

bool command_allowed(std::uint32_t code) {
    static constexpr std::array<std::uint32_t, 8> allowed{0xAE, 0xA4, 0xB1, 0xA6,
                                                          0xA2, 0xA0, 0xAB, 0x00};
    return std::find(allowed.begin(), allowed.end(), code) != allowed.end();
}

Bootloader::~Bootloader() { close_aprom(); }

std::optional<std::string> Bootloader::write(std::span<const std::uint8_t> report,
                                             const Settings& settings, StateDir& state) {
    if (report.empty()) return "an empty report cannot be written";
    // The report number comes first; the packet is what follows, short reports padded with 0.
    std::array<std::uint8_t, PACKET_BYTES> packet{};
    std::copy_n(report.begin() + 1, std::min(report.size() - 1, PACKET_BYTES), packet.begin());
    const std::uint32_t command = le32(&packet[0]);
    const std::uint32_t number = le32(&packet[4]);
    const std::uint16_t sum = byte_sum16(packet);

    if (command == UPDATE_APROM)
        write_packet_ = 1;
    else if (command == CONTINUATION && write_packet_ > 0)
        ++write_packet_;
    else
        write_packet_ = 0;

    std::string line = printf_text("no=%u cmd=0x%x bytes=%s sum=0x%04x", number, command,
                                   hex(std::span(packet).first(16)).c_str(), sum);
    if (report[0] != 0) line += printf_text(" report=0x%02x", report[0]);
    state.append("packets.log", line);

    // The protocol is stop-and-wait: a host sends a packet once it has read the reply to the one
    // before. A reply still unread here will be taken for this packet's.
    if (!replies_.empty())
        state.violation(printf_text(
            "packet number %u (command 0x%x) arrived while %zu earlier repl%s not been read; "
            "the next reply read is not this packet's",
            number, command, replies_.size(), replies_.size() == 1 ? "y has" : "ies have"));

    if (!command_allowed(command))
        state.violation(
            printf_text("command 0x%x (packet number %u) is not on the allow list; packet %s...",
                        command, number, hex(std::span(packet).first(16)).c_str()));

    if (settings.vanish_at_packet && write_packet_ == *settings.vanish_at_packet) {
        close_aprom();
        save_write<Write>(state, std::nullopt);
        state.drop_off(settings);
        return printf_text("device %s left the bus during the write",
                           ids_text(UNIT_BOOT_VID, UNIT_BOOT_PID).c_str());
    }

    if (command != CONTINUATION) {
        close_aprom();
        save_write<Write>(state, std::nullopt);
    }
    switch (command) {
        case UPDATE_APROM: begin_write(packet.data(), settings, state); break;
        case CONTINUATION: continue_write(packet.data(), state); break;
        case RUN_APROM:
            // No reply: the bootloader jumps into APROM and leaves the bus at once.
            state.restart(settings);
            return std::nullopt;
        default: break;
    }

    const bool silent = listed(settings.no_reply, command) ||
                        (settings.no_reply_packet && write_packet_ == *settings.no_reply_packet);
    if (silent) return std::nullopt;

    std::vector<std::uint8_t> reply(PACKET_BYTES, 0);
    const std::uint16_t echo = settings.bad_echo.value_or(sum);
    reply[0] = static_cast<std::uint8_t>(echo & 0xFF);
    reply[1] = static_cast<std::uint8_t>(echo >> 8);
    put_le32(&reply[4], number + 1);
    if (command == GET_DEVICEID) put_le32(&reply[8], settings.device_id);
    if (command == GET_VERSION) reply[8] = settings.boot_version;
    Reply r{Clock::now() + std::chrono::milliseconds(settings.turnaround_ms), std::move(reply),
            listed(settings.late_reply, command)};
    if (settings.pause_at_packet && write_packet_ == *settings.pause_at_packet) {
        // The write stands still here, holding the bootloader, until a test has seen it pause
        // and lets it go on.
        r.until = state.file("go-on");
        write_new_file(state.file("paused"), std::to_string(write_packet_) + "\n");
    }
    replies_.push_back(std::move(r));
    return std::nullopt;
}

void Bootloader::begin_write(const std::uint8_t* packet, const Settings& settings,
                             StateDir& state) {
    Write w{le32(packet + 8), le32(packet + 12), 0, false};
    if (static_cast<std::uint64_t>(w.start) + w.total > settings.aprom_size) {
        state.violation(printf_text("a write of %u bytes from address 0x%x runs past the end of "
                                    "APROM (%llu bytes); none of it was stored",
                                    w.total, w.start,
                                    static_cast<unsigned long long>(settings.aprom_size)));
    } else {
        // APROM ends where the image ends, so a full write from 0 leaves exactly the image.
        aprom_ = std::make_unique<ApromFile>(state.file("aprom.bin"),
                                             static_cast<std::uint64_t>(w.start) + w.total);
        w.storing = true;
    }
    const std::uint32_t count = std::min(FIRST_DATA, w.total);
    store(w, w.start, packet + 16, count, state);
    w.done = count;
    save_write<Write>(state, w);
    if (w.done == w.total) close_aprom();
}

void Bootloader::continue_write(const std::uint8_t* packet, StateDir& state) {
    // Wherever the last packet left the write, whichever handle or process sent it.
    std::optional<Write> w = load_write<Write>(state);
    if (!w || w->done >= w->total) return;
    const std::uint32_t count = std::min(NEXT_DATA, w->total - w->done);
    store(*w, w->start + w->done, packet + 8, count, state);
    w->done += count;
    save_write(state, w);
    if (w->done == w->total) close_aprom();
}

void Bootloader::store(const Write& w, std::uint32_t offset, const std::uint8_t* bytes,
                       std::uint32_t count, StateDir& state) {
    if (!w.storing || count == 0) return;
    // This handle may not have seen the write begin: another one did.
    if (!aprom_)
        aprom_ = std::make_unique<ApromFile>(state.file("aprom.bin"),
                                             static_cast<std::uint64_t>(w.start) + w.total);
    aprom_->write_at(offset, bytes, count);
}

void Bootloader::close_aprom() { aprom_.reset(); }

std::optional<Clock::time_point> Bootloader::next_due() const {
    // Replies come in order: one held back holds back those after it.
    if (replies_.empty() || replies_.front().held) return std::nullopt;
    const std::filesystem::path& until = replies_.front().until;
    if (!until.empty() && !std::filesystem::exists(until)) return std::nullopt;
    return replies_.front().due;
}

std::vector<std::uint8_t> Bootloader::take() {
    std::vector<std::uint8_t> reply = std::move(replies_.front().bytes);
    replies_.pop_front();
    return reply;
}

void Bootloader::wait_ran_out() {
    // The late reply arrives just after the program stopped waiting for it.
    for (Reply& r : replies_)
        if (r.held) {
            r.held = false;
            r.due = std::min(r.due, Clock::now());
        }
}

}  // namespace zemro::simunit
