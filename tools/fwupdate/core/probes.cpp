#include "probes.h"

#include "callbacks.h"

#include "hid_library.h"

#include <array>
#include <exception>
#include <regex>

namespace zemro::update {

namespace {

// The running firmware streams reports of its own, so the answer may come a few reports after
// the query: give it this many reads of this many milliseconds each.
constexpr int VERSION_READS = 8;
constexpr int VERSION_READ_MS = 800;
constexpr std::size_t REPORT_MAX = 64;

bool attached(std::uint16_t vid, std::uint16_t pid) {
    try {
        const hid::Api* hid = hid::api();
        if (!hid) return false;
        for (const auto& d : hid::enumerate(*hid, vid, pid))
            if (d.vendor_id == vid && d.product_id == pid) return true;
    } catch (...) {
    }
    return false;
}

// Bytes 32..126 as themselves, every other byte as '.', so that the version text of a report
// reads the same whatever framing bytes surround it.
std::string printable(const std::vector<std::uint8_t>& report) {
    std::string text;
    text.reserve(report.size());
    for (std::uint8_t b : report) text += (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
    return text;
}

// A probe never throws, not even when the caller's log callback does.
void tell(const isp::LogFn& log, const std::string& line) noexcept {
    try {
        call_if_set(log, line);
    } catch (...) {
    }
}

}  // namespace

bool present() { return attached(APP_VID, APP_PID); }

bool in_upgrade_mode() { return attached(isp::NUVOTON_VID, isp::ISP_PID); }

std::string version_in_report(const std::vector<std::uint8_t>& report) {
    // Matched on the rendering, where a non-printable byte between digits has become a dot too:
    // 31 00 32 00 33 reads as 1.2.3.
    static const std::regex three_numbers(R"([0-9]+\.[0-9]+\.[0-9]+)");
    const std::string text = printable(report);
    std::smatch m;
    if (std::regex_search(text, m, three_numbers)) return m.str();
    return {};
}

std::string running_version(const hid::Api* hid, const isp::LogFn& log, int reads,
                            int read_timeout_ms) {
    try {
        if (!hid) return {};
        hid::Device dev(*hid, APP_VID, APP_PID);
        std::array<std::uint8_t, 65> query{};
        query[0] = 0xB4;   // the report number
        query[1] = 0xB4;   // the version command
        dev.write(query);  // a lost query shows as reads without an answer
        for (int i = 0; i < reads; ++i) {
            auto report = dev.read(REPORT_MAX, read_timeout_ms);
            if (report.empty()) continue;
            if (auto v = version_in_report(report); !v.empty()) return v;
        }
    } catch (const std::exception& e) {
        tell(log, std::string("  could not read the running version: ") + e.what());
    } catch (...) {
        tell(log, "  could not read the running version: the HID library failed.");
    }
    return {};
}

std::string running_version(const isp::LogFn& log) {
    const hid::Api* hid = nullptr;
    try {
        hid = hid::api();
    } catch (...) {
    }
    return running_version(hid, log, VERSION_READS, VERSION_READ_MS);
}

}  // namespace zemro::update
