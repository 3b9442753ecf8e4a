#include "settings.h"

#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>

namespace zemro::simunit {

namespace {

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The environment as one unit of the bus sees it: ZEMRO_SIM_UNIT<n>_<NAME> stands in for
// ZEMRO_SIM_<NAME> for unit n, so each unit on a bench can have its own faults.
class Env {
public:
    explicit Env(unsigned unit) : unit_(unit) {}

    // The variable's value, or nothing when it is unset or empty. `used` is the name read.
    const char* get(const char* name, std::string* used = nullptr) const {
        const std::string own = own_name(name);
        if (const char* value = env(own.c_str())) {
            if (used) *used = own;
            return value;
        }
        if (used) *used = name;
        return env(name);
    }

private:
    std::string own_name(std::string_view name) const {
        static constexpr std::string_view prefix = "ZEMRO_SIM_";
        return printf_text("ZEMRO_SIM_UNIT%u_", unit_) + std::string(name.substr(prefix.size()));
    }

    unsigned unit_;
};

// A path from the environment. Windows gives it as UTF-16, so that a folder whose name holds
// letters outside the system's code page is still found.
std::optional<std::filesystem::path> path_env(const char* name) {
#ifdef _WIN32
    const wchar_t* value = ::_wgetenv(widen(name).c_str());
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
#else
    const char* value = env(name);
    if (!value) return std::nullopt;
    return std::filesystem::path(value);
#endif
}

void complain(const std::string& name, const char* value) {
    std::fprintf(stderr, "simulated unit: ignoring %s=\"%s\", which does not parse.\n",
                 name.c_str(), value);
}

// The variable as a number of type T; nothing when unset or when it does not parse.
template <class T>
std::optional<T> parsed(const Env& e, const char* name, bool hex_only = false) {
    std::string used;
    const char* value = e.get(name, &used);
    if (!value) return std::nullopt;
    auto n = hex_only ? parse_hex(value) : parse_number(value);
    if (!n || *n > std::numeric_limits<T>::max()) {
        complain(used, value);
        return std::nullopt;
    }
    return static_cast<T>(*n);
}

// A comma-separated list of command codes in hexadecimal.
void codes(const Env& e, const char* name, std::vector<std::uint32_t>& out) {
    std::string used;
    const char* v = e.get(name, &used);
    if (!v) return;
    for (const std::string& code : split(v, ',')) {
        if (trim(code).empty()) continue;
        auto parsed = parse_hex(code);
        if (parsed && *parsed <= UINT32_MAX)
            out.push_back(static_cast<std::uint32_t>(*parsed));
        else
            complain(used, v);
    }
}

// A number of seconds, fractions allowed; nothing when unset or when it does not parse.
std::optional<double> seconds(const std::string& name, const char* value) {
    if (!value) return std::nullopt;
    char* end = nullptr;
    const double n = std::strtod(value, &end);
    if (end != value && *end == '\0' && n >= 0 && n < 1e9) return n;
    complain(name, value);
    return std::nullopt;
}

template <class T>
void number(const Env& e, const char* name, T& out) {
    if (auto n = parsed<T>(e, name)) out = *n;
}

bool flag(const Env& e, const char* name) {
    const char* value = e.get(name);
    return value && std::string_view(value) != "0";
}

}  // namespace

Settings read_settings(unsigned unit) {
    const Env e(unit);
    Settings s;
    s.state_dir = path_env("ZEMRO_SIM_STATE");
    // Every unit but the first keeps its state in a folder of its own inside the shared one.
    if (s.state_dir && unit > 1) *s.state_dir /= printf_text("unit%u", unit);
    if (const char* v = env("ZEMRO_SIM_UNITS")) {
        const auto units = parse_number(v);
        if (units && *units <= MAX_UNITS)
            s.units = static_cast<unsigned>(*units);
        else
            complain("ZEMRO_SIM_UNITS", v);
    }
    std::string timeline_read;
    if (const char* v = e.get("ZEMRO_SIM_TIMELINE", &timeline_read)) s.timeline = v;
    s.arrive_every = seconds("ZEMRO_SIM_ARRIVE_EVERY", env("ZEMRO_SIM_ARRIVE_EVERY"));
    std::string stay_read;
    const char* stay = e.get("ZEMRO_SIM_STAY", &stay_read);
    s.stay = seconds(stay_read, stay);
    // On a line, a unit without a timeline of its own arrives in its turn and, with a stay, is
    // taken away again.
    if (s.arrive_every && timeline_read == "ZEMRO_SIM_TIMELINE") {
        const double arrives = (unit - 1) * *s.arrive_every;
        s.timeline = arrives > 0 ? printf_text("none@0,boot@%g", arrives) : "boot@0";
        if (s.stay) s.timeline += printf_text(",none@%g", arrives + *s.stay);
    }
    if (const char* v = e.get("ZEMRO_SIM_APP_VERSION")) s.app_version = v;
    number(e, "ZEMRO_SIM_DEVICE_ID", s.device_id);
    number(e, "ZEMRO_SIM_BOOT_VERSION", s.boot_version);
    number(e, "ZEMRO_SIM_TURNAROUND_MS", s.turnaround_ms);
    number(e, "ZEMRO_SIM_RESTART_MS", s.restart_ms);
    if (const char* v = e.get("ZEMRO_SIM_EXTRA_DEVICES")) s.extra_devices = v;
    codes(e, "ZEMRO_SIM_NO_REPLY", s.no_reply);
    codes(e, "ZEMRO_SIM_LATE_REPLY", s.late_reply);
    s.no_reply_packet = parsed<std::uint64_t>(e, "ZEMRO_SIM_NO_REPLY_PACKET");
    s.bad_echo = parsed<std::uint16_t>(e, "ZEMRO_SIM_BAD_ECHO", true);
    if (const char* v = e.get("ZEMRO_SIM_OPEN_FAILS")) s.open_fails = trim(v);
    s.vanish_at_packet = parsed<std::uint64_t>(e, "ZEMRO_SIM_VANISH_AT_PACKET");
    s.pause_at_packet = parsed<std::uint64_t>(e, "ZEMRO_SIM_PAUSE_AT_PACKET");
    s.never_back = flag(e, "ZEMRO_SIM_NEVER_BACK");
    s.app_silent = flag(e, "ZEMRO_SIM_APP_SILENT");
    number(e, "ZEMRO_SIM_APP_STREAM_MS", s.app_stream_ms);
    number(e, "ZEMRO_SIM_APROM_SIZE", s.aprom_size);
    s.app_vanish_after_query = flag(e, "ZEMRO_SIM_APP_VANISH_AFTER_QUERY");
    number(e, "ZEMRO_SIM_BLOCK_MS", s.block_ms);
    s.empty_reads = flag(e, "ZEMRO_SIM_EMPTY_READS");
    if (const char* v = env("ZEMRO_SIM_HID_ERROR")) s.hid_error = v;
    s.replay = path_env("ZEMRO_SIM_REPLAY");
    if (const char* v = e.get("ZEMRO_SIM_REPLAY_SCALE")) {
        char* end = nullptr;
        const double scale = std::strtod(v, &end);
        if (end != v && *end == '\0' && scale >= 0 && scale < 1e6)
            s.replay_scale = scale;
        else
            complain("ZEMRO_SIM_REPLAY_SCALE", v);
    }
    return s;
}

}  // namespace zemro::simunit
