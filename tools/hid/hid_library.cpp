#include "hid_library.h"

#include "error_report.h"
#include "hid_recording.h"
#include "platform_text.h"
#include "program_dirs.h"
#include "text_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <time.h>
#endif

namespace zemro::hid {

namespace {

// A library's file name or path as the system takes it: UTF-16 on Windows, so that any letters
// can be in it.
using Name = std::filesystem::path::string_type;

// One attempt to load a file: the handle, or whether the file is not there at all and, when it is,
// the system's reason for not loading it.
template <class Handle>
struct Loading {
    Handle handle{};
    bool absent = false;
    std::string why;
};

// Whether a file is at this path; an error while looking counts as not there.
bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

#ifdef _WIN32
// The milliseconds since the system started, kept in memory that the system updates: no call
// into the kernel to read it.
MonotonicClock::time_point coarse_now() {
    return MonotonicClock::time_point(std::chrono::milliseconds(GetTickCount64()));
}
// How far it can lag behind: the timer's interrupt, 16 ms at most.
MonotonicClock::duration coarse_tick() { return std::chrono::milliseconds(16); }

using Handle = HMODULE;

// The system's text for an error code, with the file's name where the text has a place for it.
std::string system_message(DWORD code, const std::filesystem::path& file) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n && text ? to_utf8(text) : "";
    if (text) LocalFree(text);
    message = std::string(trim(message));
    if (const auto at = message.find("%1"); at != std::string::npos)
        message.replace(at, 2, utf8_from_path(file.filename()));
    // The sentence's own full stop goes after the code.
    while (!message.empty() && message.back() == '.') message.pop_back();
    const std::string code_text = printf_text("error %lu", static_cast<unsigned long>(code));
    return message.empty() ? code_text : message + " (" + code_text + ")";
}

// Loaded by its full path only. Its own folder and the system folder are searched for what it
// needs; the current folder and PATH never are.
Loading<Handle> load(const Name& name) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(name), ec);
    if (ec) path = name;
    if (!file_exists(path)) return {nullptr, true, ""};
    const Handle h = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (h) return {h, false, ""};
    return {nullptr, false, system_message(GetLastError(), path)};
}
void* symbol(Handle h, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(h, name));
}
void unload(Handle h) { FreeLibrary(h); }
// The loaded file's full path.
std::filesystem::path loaded_file(Handle h, const Name& name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(h, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return name;
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

// Only the hidapi.dll that ships beside the program.
std::vector<Name> candidates() {
    std::vector<Name> names;
    if (const std::filesystem::path exe = executable_path(); !exe.empty())
        names.push_back((exe.parent_path() / L"hidapi.dll").native());
    return names;
}
#else
// CLOCK_MONOTONIC_COARSE is read from the page that the kernel keeps up to date, never through a
// system call, even where the precise clock needs one (an emulated machine's, without a
// trustworthy TSC).
MonotonicClock::time_point coarse_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return MonotonicClock::time_point(std::chrono::seconds(t.tv_sec) +
                                      std::chrono::nanoseconds(t.tv_nsec));
}
// How far it can lag behind: the kernel's tick.
MonotonicClock::duration coarse_tick() {
    timespec t{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

using Handle = void*;

// A name with a folder is that file; a bare name goes through the normal search (LD_LIBRARY_PATH
// and the system's folders), where "not there" is the loader's own "No such file" about that very
// name. The same words about another name are about something the library needs.
Loading<Handle> load(const Name& name) {
    if (const Handle h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return {h, false, ""};
    const char* error = dlerror();
    std::string why = error ? error : "";
    const bool absent =
        name.find('/') != Name::npos
            ? !file_exists(name)
            : why.starts_with(name + ": cannot open shared object file: " + std::strerror(ENOENT));
    if (absent) return {nullptr, true, ""};
    // The loader starts with the file's own name, which the message names already.
    if (why.starts_with(name + ": ")) why.erase(0, name.size() + 2);
    return {nullptr, false, why};
}
void* symbol(Handle h, const char* name) { return dlsym(h, name); }
void unload(Handle h) { dlclose(h); }
// The loaded file's full path, wherever the search found it.
std::filesystem::path loaded_file(Handle h, const Name& name) {
    const link_map* map = nullptr;
    if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
    return name;
}
std::vector<Name> candidates() { return {"libhidapi-hidraw.so.0", "libhidapi-libusb.so.0"}; }
#endif

// The one library that ZEMRO_HIDAPI names, if any.
std::optional<Name> chosen_library() {
    const std::optional<std::string> chosen = environment_value("ZEMRO_HIDAPI");
    if (!chosen || chosen->empty()) return std::nullopt;
    return path_from_utf8(*chosen).native();
}

template <class F>
bool resolve(Handle h, const char* name, F& out) {
    out = reinterpret_cast<F>(symbol(h, name));
    return out != nullptr;
}

// The functions we need; the name of the first one the library lacks, or empty when it has all.
std::string resolve_all(Handle h, Api& a) {
    const std::pair<const char*, bool> found[] = {
        {"hid_init", resolve(h, "hid_init", a.init)},
        {"hid_exit", resolve(h, "hid_exit", a.exit)},
        {"hid_enumerate", resolve(h, "hid_enumerate", a.enumerate)},
        {"hid_free_enumeration", resolve(h, "hid_free_enumeration", a.free_enumeration)},
        {"hid_open", resolve(h, "hid_open", a.open)},
        {"hid_write", resolve(h, "hid_write", a.write)},
        {"hid_read_timeout", resolve(h, "hid_read_timeout", a.read_timeout)},
        {"hid_close", resolve(h, "hid_close", a.close)},
        {"hid_error", resolve(h, "hid_error", a.error)},
        {"hid_open_path", resolve(h, "hid_open_path", a.open_path)},
    };
    for (const auto& [name, ok] : found)
        if (!ok) return name;
    // Optional: without it, an open by path is checked through an enumeration.
    resolve(h, "hid_get_device_info", a.get_device_info);
    return "";
}

// What hid_error(NULL) answered just after the library started, when nothing had failed: a text
// that it gives whatever happened is no reason either. Set once, before api() hands the library
// out.
std::string& idle_text() {
    static std::string text;
    return text;
}

// A text that says something, trimmed; empty for one that does not (is_reason).
std::string reason_given(const std::string& text) {
    return is_reason(text) ? std::string(trim(text)) : "";
}

// hidapi keeps process-wide state that its calls replace without a lock of their own: the text
// that hid_error(NULL) answers, and the library's initialisation. Two enumerations on two
// threads at once (the watch light and the wait for upgrade mode) free the same text twice and
// abort the program. Every call that touches that state takes this lock; reads and writes on an
// open handle do not, so an enumeration never waits behind a read that can last seconds.
std::mutex& library_state() {
    static std::mutex lock;
    return lock;
}

struct Loaded {
    Api api{};
    LoadStatus status;
};

// Tries one library file; true when it loads, has every function and starts. One that is there
// but cannot be used is given back after its reason has been kept, the first such one only: the
// library the system prefers is the one whose trouble a person should hear about.
bool try_one(const Name& name, Loaded& out) {
    const auto keep = [&out](LoadOutcome outcome, std::string path, std::string why) {
        if (out.status.outcome == LoadOutcome::absent)
            out.status = {outcome, std::move(path), out.status.chosen, std::move(why)};
    };
    const Loading<Handle> loading = load(name);
    if (!loading.handle) {
        if (!loading.absent)
            keep(LoadOutcome::not_loading, utf8_from_path(std::filesystem::path(name)),
                 loading.why);
        return false;
    }
    const Handle h = loading.handle;
    const std::string file = utf8_from_path(loaded_file(h, name));
    Api a{};
    if (std::string missing = resolve_all(h, a); !missing.empty()) {
        keep(LoadOutcome::missing_function, file, missing);
        unload(h);
        return false;
    }
    bool started = false;
    std::string why;
    {
        std::lock_guard guard(library_state());
        started = a.init() == 0;
        if (started) idle_text() = lower_ascii(trim(to_utf8(a.error(nullptr))));
        if (!started) {
            why = reason_given(to_utf8(a.error(nullptr)));
            a.exit();  // frees what the failed start left behind, before the code goes away
        }
    }
    if (started) {
        out.api = a;
        out.status = {LoadOutcome::started, file, out.status.chosen, ""};
        return true;  // stays loaded for the life of the program
    }
    keep(LoadOutcome::not_starting, file, why);
    unload(h);
    return false;
}

Loaded load_library() {
    Loaded out;
    if (const std::optional<Name> chosen = chosen_library()) {
        out.status.chosen = true;
        if (!try_one(*chosen, out) && out.status.outcome == LoadOutcome::absent)
            out.status.path = utf8_from_path(std::filesystem::path(*chosen));
        return out;
    }
    for (const Name& name : candidates())
        if (try_one(name, out)) break;
    return out;
}

// Loaded once, by whichever thread asks first; the others wait for it.
const Loaded& library() {
    static const Loaded loaded = load_library();
    return loaded;
}

// "What happened: the library's reason." as one finished sentence.
std::string sentence(const std::string& what, const std::string& why) {
    std::string text = why.empty() ? what : what + ": " + why;
    if (text.back() != '.') text += '.';
    return text;
}

// Where a read's time-out passes, unless the library names its own clock: a cheap one, since
// every packet of a write reads it, and a tick (a few milliseconds) is fine enough for a wait of
// seconds.
class DeadlineClock final : public Clock {
public:
    time_point now() override { return coarse_now(); }
    void sleep(Seconds how_long) override { std::this_thread::sleep_for(how_long); }
};

// hidraw's words for a handle whose device has gone: its poll saw the node hang up.
bool says_disconnected(const std::string& text) {
    return text.find("device disconnected") != std::string::npos;
}

}  // namespace

bool is_reason(const std::string& text) {
    std::string said = lower_ascii(trim(text));
    if (!said.empty() && said.back() == '.') said.pop_back();
    // hidapi's libusb backend answers every hid_error with this, also after a success.
    static constexpr const char* SAY_NOTHING[] = {"", "success", "no error",
                                                  "hid_error is not implemented yet"};
    for (const char* nothing : SAY_NOTHING)
        if (said == nothing) return false;
    const std::string& idle = idle_text();
    return idle.empty() || said != (idle.back() == '.' ? idle.substr(0, idle.size() - 1) : idle);
}

const Api* api() {
    const Loaded& loaded = library();
    return loaded.status.started() ? &loaded.api : nullptr;
}

const LoadStatus& load_status() { return library().status; }

std::string to_utf8(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
#ifdef _WIN32
        // UTF-16: join surrogate pairs.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[1]) - 0xDC00);
            ++text;
        }
#endif
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

std::vector<DeviceInfo> listing(const Api& hid, std::uint16_t vid, std::uint16_t pid) {
    std::vector<DeviceInfo> out;
    std::lock_guard guard(library_state());
    // The list goes back to the library on every way out, also when copying an entry throws.
    const auto give_back = [&hid](hid_device_info* list) {
        if (list) hid.free_enumeration(list);
    };
    const std::unique_ptr<hid_device_info, decltype(give_back)> list(hid.enumerate(vid, pid),
                                                                     give_back);
    for (const hid_device_info* d = list.get(); d; d = d->next)
        out.push_back({d->vendor_id, d->product_id, to_utf8(d->manufacturer_string),
                       to_utf8(d->product_string), d->path ? d->path : ""});
    return out;
}

}  // namespace

std::vector<DeviceInfo> enumerate(const Api& hid, std::uint16_t vid, std::uint16_t pid) {
    const auto started = MonotonicClock::now();
    std::vector<DeviceInfo> out = listing(hid, vid, pid);
    recording::enumerated(started, vid, pid, out);
    return out;
}

std::string ids_text(std::uint16_t vid, std::uint16_t pid) {
    return printf_text("%04x:%04x", vid, pid);
}

template <class Open>
Device::Device(const Api& hid, std::uint16_t vid, std::uint16_t pid, const std::string& where,
               Open open)
    : hid_(hid), dev_(nullptr), vid_(vid), pid_(pid) {
    std::string why;
    const auto started = MonotonicClock::now();
    {
        // The open and the reading of its explanation in one go, so the text is this open's.
        std::lock_guard guard(library_state());
        dev_ = open();
        if (!dev_) why = to_utf8(hid_.error(nullptr));
    }
    // The record names the device by its ids only: a path says something about the computer.
    recording::opened(started, vid, pid, dev_, why);
    if (!dev_)
        raise(sentence("Could not open the HID device " + ids_text(vid, pid) + where,
                       reason_given(why)));
}

Device::Device(const Api& hid, std::uint16_t vid, std::uint16_t pid)
    : Device(hid, vid, pid, "", [&] { return hid.open(vid, pid, nullptr); }) {}

Device::Device(const Api& hid, const DeviceInfo& listed)
    : Device(hid, listed.vendor_id, listed.product_id, " at " + listed.path,
             [&] { return hid.open_path(listed.path.c_str()); }) {
    path_ = listed.path;
    // Thrown from here, the destructor still closes the handle.
    const std::optional<std::pair<std::uint16_t, std::uint16_t>> ids = opened_ids(listed.path);
    if (!ids)
        raise("The HID device at " + listed.path +
              " left the bus while it was being opened, so it was left alone.");
    if (*ids != std::pair(listed.vendor_id, listed.product_id))
        raise("The HID device at " + listed.path + " is now " + ids_text(ids->first, ids->second) +
              ", not " + ids_text(listed.vendor_id, listed.product_id) +
              " as listed, so it was left alone.");
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> Device::opened_ids(
    const std::string& path) const {
    if (hid_.get_device_info) {
        std::lock_guard guard(library_state());
        if (const hid_device_info* info = hid_.get_device_info(dev_))
            return std::pair(info->vendor_id, info->product_id);
    }
    // An older library: the ids that the bus now lists at that path.
    for (const DeviceInfo& d : enumerate(hid_))
        if (d.path == path) return std::pair(d.vendor_id, d.product_id);
    return std::nullopt;
}

std::optional<std::string> Device::path() const {
    if (!hid_.get_device_info) return std::nullopt;
    std::lock_guard guard(library_state());
    const hid_device_info* info = hid_.get_device_info(dev_);
    if (!info || !info->path) return std::nullopt;
    return std::string(info->path);
}

Device::~Device() {
    recording::closing(dev_);
    hid_.close(dev_);
}

// A write of a whole image is thousands of packets, so each one costs only what it needs: the
// time is read only for the record, or to know how long a read may still wait.
int Device::write(std::span<const std::uint8_t> report) {
    const bool recording = recording::on();
    const auto started = recording ? MonotonicClock::now() : MonotonicClock::time_point{};
    const int n = hid_.write(dev_, report.data(), report.size());
    // The library's explanation of a failed write is asked for only to record it.
    if (recording)
        recording::wrote(started, dev_, report, n, n < 0 ? to_utf8(hid_.error(dev_)) : "");
    return n;
}

std::vector<std::uint8_t> Device::read(std::size_t max, int timeout_ms) {
    std::vector<std::uint8_t> buffer(max);
    static DeadlineClock deadline_clock;
    Clock& clock = hid_.waits_on ? *hid_.waits_on : deadline_clock;
    // That clock lags by up to a tick: an empty read within the last tick is the time-out.
    static const auto tick = coarse_tick();
    const auto lag = hid_.waits_on ? Clock::duration::zero() : tick;
    const bool waits = timeout_ms > 0;
    const auto deadline = (waits ? clock.now() : Clock::time_point{}) +
                          std::chrono::milliseconds(std::max(timeout_ms, 0));
    int wait_ms = timeout_ms;
    for (;;) {
        const auto started = recording::on() ? MonotonicClock::now() : MonotonicClock::time_point{};
        const int n = hid_.read_timeout(dev_, buffer.data(), buffer.size(), wait_ms);
        const std::string why = n < 0 ? last_error() : "";
        const auto got = std::min(static_cast<std::size_t>(std::max(n, 0)), buffer.size());
        recording::read(started, dev_, max, wait_ms, n, std::span(buffer).first(got), why);
        if (n < 0) raise(sentence("Reading from the HID device failed", read_failure(why)));
        if (n > 0 || !waits) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        // Nothing came: the time-out has passed, or the library gave up early on an empty packet.
        const auto now = clock.now();
        if (now + lag >= deadline) return {};
        wait_ms =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    }
}

std::string Device::read_failure(const std::string& said) const {
    const std::string why = reason_given(said);
    // A device that has left the bus is the likeliest reason of all, and the one a person can do
    // something about; it is looked for when the library says nothing, or says it only in its
    // own words. A device opened by its path must be gone from that path, one opened by its ids
    // from the whole bus.
    if (why.empty() || says_disconnected(why)) {
        // The listing learns that a device has gone a moment after its handle does (through udev,
        // for libusb), so it is asked again for a little while before the device counts as there.
        constexpr int LOOKS = 10;
        for (int look = 0; look < LOOKS; ++look) {
            if (look) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::vector<DeviceInfo> listed = enumerate(hid_, vid_, pid_);
            const bool still_there = std::any_of(listed.begin(), listed.end(), [&](const auto& d) {
                return path_.empty() || d.path == path_;
            });
            if (!still_there) return "device " + ids_text(vid_, pid_) + " has left the bus";
        }
        if (!why.empty()) return "device " + ids_text(vid_, pid_) + " was disconnected";
    }
    return why;
}

std::string Device::last_error() const { return to_utf8(hid_.error(dev_)); }

}  // namespace zemro::hid
