/*
 * Keeps a unit's state as small files in one directory, which is all that the processes using it
 * need to share. Time runs from the moment stored in `start`, and a timeline of who@seconds
 * entries on that clock decides who is on the bus. Methods that change the bus write a `timeline`
 * file, which from then on outranks the configured one, and on_bus reads it back and looks up the
 * present moment. Timeline changes go through a temporary file and a move, while records are
 * appended.
 */
#include "state_dir.h"

#include "state_files.h"
#include "text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zemro::simunit {

namespace {

// The system clock is used because its epoch is the same for every process; a steady clock's
// origin need not be.
double now_epoch_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::filesystem::path temp_name(const std::filesystem::path& path) {
    // Unique per process, per loaded copy of this library (the counter's address) and per call.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    // The suffix goes onto the full path, so the temporary file sits beside its target and the
    // later rename or link stays within one directory.
    temp += printf_text(".tmp.%d.%p.%u", process_id(), static_cast<void*>(&counter), counter++);
    return temp;
}

// A moment of the timeline as text, rounded down so that "from now on" has begun already.
std::string moment(double seconds) { return printf_text("%.6f", std::floor(seconds * 1e6) / 1e6); }

}  // namespace

void state_write_failed(const std::filesystem::path& path, const std::string& reason) {
    const std::u8string name = path.u8string();
    std::fprintf(stderr,
                 "SIMULATED UNIT FAILURE: could not write %s (%s). The unit's state can no longer "
                 "be trusted, so it stops here.\n",
                 reinterpret_cast<const char*>(name.c_str()), reason.c_str());
    // abort does not promise to flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

std::optional<std::string> version_marker(std::span<const std::uint8_t> image) {
    static constexpr std::string_view marker = "ZEMROFW:";
    auto found = std::search(image.begin(), image.end(), marker.begin(), marker.end());
    while (found != image.end()) {
        std::string version;
        for (auto it = found + static_cast<std::ptrdiff_t>(marker.size());
             it != image.end() && ((*it >= '0' && *it <= '9') || *it == '.'); ++it)
            version += static_cast<char>(*it);
        while (!version.empty() && version.back() == '.') version.pop_back();
        // A marker without a version does not end the search: in "ZEMROFW:..ZEMROFW:1.2." the
        // first gives only dots, which are stripped to nothing, and the second gives 1.2.
        if (!version.empty()) return version;
        found = std::search(found + 1, image.end(), marker.begin(), marker.end());
    }
    return std::nullopt;
}

void write_atomically(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::path temp = temp_name(path);
    write_new_file(temp, content);  // only a whole file is moved into place
    move_into_place(temp, path);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // Inserting an empty buffer sets failbit on `text`, yet str() still returns an empty string,
    // so an empty file stays distinct from one that cannot be opened.
    text << in.rdbuf();
    return text.str();
}

StateDir::StateDir(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    // With `ec` a failure does not throw here; it shows when the first file is written.
    std::filesystem::create_directories(dir_, ec);
}

std::optional<double> StateDir::peek_seconds_since_start() const {
    auto text = read_file(file("start"));
    if (!text) return std::nullopt;
    auto ns = parse_number(*text);
    if (!ns) return std::nullopt;
    // `start` holds nanoseconds since the epoch: 1000000000000 read at 1002.5 s gives 2.5.
    return now_epoch_seconds() - static_cast<double>(*ns) / 1e9;
}

double StateDir::seconds_since_start() {
    if (auto seconds = peek_seconds_since_start()) return *seconds;
    // The first user wins: a `start` that another process made meanwhile is kept.
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    std::filesystem::path temp = temp_name(file("start"));
    write_new_file(temp, printf_text("%lld\n", static_cast<long long>(ns)));
    place_unless_present(temp, file("start"));
    // Reads the file back instead of reusing `ns`, since the one in place may be another process's
    // and all must count from the same moment.
    return peek_seconds_since_start().value_or(0.0);
}

std::optional<std::string> StateDir::timeline_override() const {
    auto text = read_file(file("timeline"));
    if (!text) return std::nullopt;
    return std::string(trim(*text));
}

std::string StateDir::timeline(const Settings& settings) const {
    // An override file that is empty still counts as present; the settings apply only when it
    // cannot be read.
    return timeline_override().value_or(settings.timeline);
}

void StateDir::set_timeline_override(const std::string& timeline) {
    write_atomically(file("timeline"), timeline + "\n");
}

Identity StateDir::on_bus(const Settings& settings) {
    double now = seconds_since_start();
    return identity_at(parse_timeline(timeline(settings)), now);
}

void StateDir::leave_bus() { put_on_bus(Identity::none); }

void StateDir::put_on_bus(Identity who) {
    // The new timeline has this single entry, so whatever was scheduled before is dropped. A
    // moment of 12.3456789 is written as 12.345678.
    set_timeline_override(std::string(name_of(who)) + "@" + moment(seconds_since_start()));
}

std::string StateDir::later_entries(const Settings& settings, double after) const {
    std::string later;
    for (const TimelineEntry& e : parse_timeline(timeline(settings)))
        if (e.at > after) later += std::string(",") + name_of(e.who) + "@" + moment(e.at);
    return later;
}

void StateDir::drop_off(const Settings& settings) {
    const double now = seconds_since_start();
    set_timeline_override("none@" + moment(now) + later_entries(settings, now));
}

void StateDir::restart(const Settings& settings) {
    double now = seconds_since_start();
    // Written before the timeline changes, so whoever sees the unit gone finds the restart moment
    // already recorded.
    write_atomically(file("restart"), moment(now) + "\n");
    std::string timeline = "none@" + moment(now);
    double back = now;
    if (!settings.never_back) {
        back = now + settings.restart_ms / 1000.0;
        timeline += ",app@" + moment(back);
    }
    set_timeline_override(timeline + later_entries(settings, back));
}

void StateDir::append(const char* name, const std::string& line) const {
    // A record that cannot be kept could hide a violation from the tests that read it, so a
    // failure ends the process; lines from several processes do not interleave.
    append_line(file(name), line + "\n");
}

void StateDir::violation(const std::string& what) const {
    // Printed first, because append ends the process when it fails.
    std::fprintf(stderr, "SIMULATED UNIT VIOLATION: %s\n", what.c_str());
    append("violations.log", what);
}

std::optional<std::string> StateDir::aprom_version() const {
    auto image = read_file(file("aprom.bin"));
    if (!image) return std::nullopt;
    return version_marker({reinterpret_cast<const std::uint8_t*>(image->data()), image->size()});
}

std::string StateDir::running_version(const Settings& settings) const {
    return aprom_version().value_or(settings.app_version);
}

void StateDir::reset() {
    // Names that do not exist are no error to remove. Once `start` is gone, the next
    // seconds_since_start begins a new count near zero.
    for (const char* name : {"start", "timeline", "restart", "aprom.bin", "packets.log",
                             "violations.log", "app.log"}) {
        std::error_code ec;
        std::filesystem::remove(file(name), ec);
    }
}

}  // namespace zemro::simunit
