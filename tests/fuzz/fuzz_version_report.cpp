// The running firmware's version report, any bytes at all: the answer is the leftmost
// "digits.digits.digits" in the first report whose printable rendering holds one, found within
// eight reads; trouble gives nothing and exactly one log line.
#include "fake_hid.h"
#include "fuzz_check.h"
#include "probes.h"

#include <regex>
#include <string>
#include <vector>

using namespace zemro::update;
using zemro::fuzz::check;

namespace {

std::string rendering(const std::vector<std::uint8_t>& report) {
    std::string text;
    for (std::uint8_t b : report) text += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
    return text;
}

// The rule on the rendering; a report is at most 64 bytes, so the pattern matcher is cheap.
std::string expected_in(const std::vector<std::uint8_t>& report) {
    static const std::regex three_numbers(R"([0-9]+\.[0-9]+\.[0-9]+)");
    const std::string text = rendering(report);
    std::smatch m;
    return std::regex_search(text, m, three_numbers) ? m.str() : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zemro::fuzz::Input in(data, size);
    fake::reset();
    fake::Bus& bus = fake::bus();
    const std::uint8_t mode = in.byte();
    if (!(mode & 1)) bus.listed = {{APP_VID, APP_PID, L"Microchip", L"ZEMRO"}};  // else: absent
    bus.read_fails = (mode & 2) != 0;
    bus.reply = [](const fake::Bytes&) { return std::nullopt; };

    // The reports the unit sends after the query; an empty one is a read that timed out.
    std::vector<fake::Bytes> reports;
    while (!in.empty() && reports.size() < 12) {
        const std::size_t length = in.byte() % 80;
        const std::string_view bytes = in.take(length);
        reports.emplace_back(bytes.begin(), bytes.end());
    }
    std::string expected;
    for (std::size_t i = 0; i < reports.size() && i < 8 && expected.empty(); ++i) {
        fake::Bytes report = reports[i];
        if (report.size() > 64) report.resize(64);  // one read takes at most 64 bytes
        const std::string found = version_in_report(report);
        check(found == expected_in(report), "the leftmost three numbers of the rendering",
              rendering(report));
        expected = found;
    }
    bus.pending = reports;

    std::vector<std::string> log;
    const std::string got = running_version(
        &fake::api(), [&](const std::string& l) { log.push_back(l); }, 8, 0);
    check(bus.closes == static_cast<int>(bus.opened.size() - (mode & 1 ? 1 : 0)),
          "every handle opened is closed");
    if ((mode & 1) || (mode & 2)) {
        check(got.empty(), "trouble gives no version");
        check(log.size() == 1 && log[0].starts_with("  could not read the running version: "),
              "trouble gives exactly one log line");
        return 0;
    }
    check(log.empty(), "a query without trouble logs nothing");
    check(got == expected, "the first report with three numbers gives the version",
          got + " | " + expected);
    if (!got.empty())
        check(bus.written.size() == 1 && bus.written[0].size() == 65 && bus.written[0][0] == 0xB4 &&
                  bus.written[0][1] == 0xB4,
              "one 65-byte query, report number and command 0xB4");
    return 0;
}
