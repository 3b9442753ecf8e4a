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

void complain(const char* name, const char* value) {
    std::fprintf(stderr, "simulated unit: ignoring %s=\"%s\", which does not parse.\n", name,
                 value);
}

// The variable as a number of type T; nothing when unset or when it does not parse.
template <class T>
std::optional<T> parsed(const char* name, bool hex_only = false) {
    const char* value = env(name);
    if (!value) return std::nullopt;
    auto n = hex_only ? parse_hex(value) : parse_number(value);
    if (!n || *n > std::numeric_limits<T>::max()) {
        complain(name, value);
        return std::nullopt;
    }
    return static_cast<T>(*n);
}

template <class T>
void number(const char* name, T& out) {
    if (auto n = parsed<T>(name)) out = *n;
}

bool flag(const char* name) {
    const char* value = env(name);
    return value && std::string_view(value) != "0";
}

}  // namespace

Settings read_settings() {
    Settings s;
    s.state_dir = path_env("ZEMRO_SIM_STATE");
    if (const char* v = env("ZEMRO_SIM_TIMELINE")) s.timeline = v;
    if (const char* v = env("ZEMRO_SIM_APP_VERSION")) s.app_version = v;
    number("ZEMRO_SIM_DEVICE_ID", s.device_id);
    number("ZEMRO_SIM_BOOT_VERSION", s.boot_version);
    number("ZEMRO_SIM_TURNAROUND_MS", s.turnaround_ms);
    number("ZEMRO_SIM_RESTART_MS", s.restart_ms);
    if (const char* v = env("ZEMRO_SIM_EXTRA_DEVICES")) s.extra_devices = v;
    if (const char* v = env("ZEMRO_SIM_NO_REPLY")) {
        for (const std::string& code : split(v, ',')) {
            if (trim(code).empty()) continue;
            auto parsed = parse_hex(code);
            if (parsed && *parsed <= UINT32_MAX)
                s.no_reply.push_back(static_cast<std::uint32_t>(*parsed));
            else
                complain("ZEMRO_SIM_NO_REPLY", v);
        }
    }
    s.no_reply_packet = parsed<std::uint64_t>("ZEMRO_SIM_NO_REPLY_PACKET");
    s.bad_echo = parsed<std::uint16_t>("ZEMRO_SIM_BAD_ECHO", true);
    if (const char* v = env("ZEMRO_SIM_OPEN_FAILS")) s.open_fails = trim(v);
    s.vanish_at_packet = parsed<std::uint64_t>("ZEMRO_SIM_VANISH_AT_PACKET");
    s.never_back = flag("ZEMRO_SIM_NEVER_BACK");
    s.app_silent = flag("ZEMRO_SIM_APP_SILENT");
    number("ZEMRO_SIM_APP_STREAM_MS", s.app_stream_ms);
    number("ZEMRO_SIM_APROM_SIZE", s.aprom_size);
    s.app_vanish_after_query = flag("ZEMRO_SIM_APP_VANISH_AFTER_QUERY");
    number("ZEMRO_SIM_BLOCK_MS", s.block_ms);
    s.replay = path_env("ZEMRO_SIM_REPLAY");
    if (const char* v = env("ZEMRO_SIM_REPLAY_SCALE")) {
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
