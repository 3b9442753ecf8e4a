// The hidapi C functions, served by the simulated unit. Loaded in place of the real hidapi
// (LD_LIBRARY_PATH), it puts any program of ours on a simulated bus without a line of test code
// in the program itself. Only these functions are exported; everything else stays hidden.

#pragma GCC visibility push(default)
#include <hidapi/hidapi.h>
#pragma GCC visibility pop

#include "bootloader.h"
#include "bus.h"
#include "replay.h"
#include "running_firmware.h"
#include "settings.h"
#include "state_dir.h"
#include "text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>

using namespace zemro::simunit;

// One opened device.
struct hid_device_ {
    BusEntry entry;
    std::unique_ptr<Responder> responder;
    std::mutex lock;  // one operation on the handle at a time
    bool nonblocking = false;
    bool empty_given = false;  // the empty read ahead of the next report has come (EMPTY_READS)
    std::wstring error;
    hid_device_info* info = nullptr;  // made on the first hid_get_device_info
    std::shared_ptr<Replay> replay;   // set when a recorded session stands in for the unit
    int replayed = 0;                 // the recorded handle this one plays
};

namespace {

// hid_error(NULL) describes the last failure of this thread's open or enumeration. On Linux kept in
// the static TLS block (initial-exec): a test loads this library with dlopen, and LeakSanitizer's
// scan of dynamically allocated TLS crashed at the end of such a test.
#ifdef _WIN32
thread_local std::wstring global_error = L"Success";
thread_local std::wstring constant_error;
#else
thread_local std::wstring global_error __attribute__((tls_model("initial-exec"))) = L"Success";
thread_local std::wstring constant_error __attribute__((tls_model("initial-exec")));
#endif

void fail_global(const std::string& why) { global_error = widen(why); }

int fail(hid_device* dev, const std::string& why) {
    dev->error = widen(why);
    return -1;
}

// Whether the device behind the handle is still on the bus; extra devices never leave.
std::optional<std::string> gone(const hid_device* dev, const Settings& settings) {
    if (dev->entry.kind == Kind::extra) return std::nullopt;
    std::string ids = ids_text(dev->entry.vendor_id, dev->entry.product_id);
    if (!settings.state_dir)
        return printf_text("device %s is no longer on the simulated bus", ids.c_str());
    StateDir state(*settings.state_dir);
    Identity expected = dev->entry.kind == Kind::app ? Identity::app : Identity::boot;
    if (state.on_bus(settings) != expected)
        return printf_text("device %s has left the simulated bus", ids.c_str());
    return std::nullopt;
}

wchar_t* copy_wide(const std::optional<std::wstring>& text) {
    return text ? ::wcsdup(text->c_str()) : nullptr;
}

hid_device_info* make_info(const BusEntry& e) {
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!info) return nullptr;
    info->path = ::strdup(e.path.c_str());
    info->vendor_id = e.vendor_id;
    info->product_id = e.product_id;
    info->serial_number = ::wcsdup(L"");
    info->release_number = 0x0100;
    info->manufacturer_string = copy_wide(e.manufacturer);
    info->product_string = copy_wide(e.product);
    info->usage_page = 0xFF00;
    info->usage = 0x0001;
    info->interface_number = 0;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

void free_info(hid_device_info* info) {
    while (info) {
        hid_device_info* next = info->next;
        std::free(info->path);
        std::free(info->serial_number);
        std::free(info->manufacturer_string);
        std::free(info->product_string);
        std::free(info);
        info = next;
    }
}

hid_device* open_entry(const BusEntry& entry, const Settings& settings) {
    const std::string& fails = settings.open_fails;
    if (fails == "all" || (fails == "app" && entry.kind == Kind::app) ||
        (fails == "boot" && entry.kind == Kind::boot)) {
        fail_global(printf_text("device %s is held by another program",
                                ids_text(entry.vendor_id, entry.product_id).c_str()));
        return nullptr;
    }
    auto dev = std::make_unique<hid_device>();
    dev->entry = entry;
    switch (entry.kind) {
        case Kind::boot: dev->responder = std::make_unique<Bootloader>(); break;
        case Kind::app:
            dev->responder = std::make_unique<RunningFirmware>(settings.app_stream_ms);
            break;
        case Kind::extra: dev->responder = std::make_unique<QuietDevice>(); break;
    }
    global_error = L"Success";
    return dev.release();
}

hid_device* open_replayed(std::shared_ptr<Replay> replay, std::uint16_t vid, std::uint16_t pid) {
    std::string why;
    const std::optional<int> handle = replay->open(vid, pid, why);
    if (!handle) {
        fail_global(why);
        return nullptr;
    }
    auto dev = std::make_unique<hid_device>();
    const std::vector<BusEntry> listed = replay->enumerate(vid, pid);
    dev->entry = listed.empty() ? BusEntry{Kind::extra, vid, pid, std::nullopt, std::nullopt, ""}
                                : listed.front();
    dev->replay = std::move(replay);
    dev->replayed = *handle;
    global_error = L"Success";
    return dev.release();
}

int copy_string(hid_device* dev, const std::optional<std::wstring>& text, wchar_t* out,
                std::size_t max) {
    if (!dev) return -1;
    if (!out || max == 0) return fail(dev, "no room for the string");
    std::wstring value = text.value_or(L"");
    std::size_t n = std::min(value.size(), max - 1);
    std::wmemcpy(out, value.c_str(), n);
    out[n] = L'\0';
    return 0;
}

}  // namespace

int HID_API_EXPORT HID_API_CALL hid_init(void) { return 0; }

int HID_API_EXPORT HID_API_CALL hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    Settings settings = read_settings();
    const std::shared_ptr<Replay> replay = replay_session(settings);
    hid_device_info* head = nullptr;
    hid_device_info** tail = &head;
    for (const BusEntry& e :
         replay ? replay->enumerate(vendor_id, product_id) : bus_listing(settings)) {
        if ((vendor_id && e.vendor_id != vendor_id) || (product_id && e.product_id != product_id))
            continue;
        *tail = make_info(e);
        if (!*tail) break;
        tail = &(*tail)->next;
    }
    global_error = L"Success";
    return head;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
    free_info(devs);
}

hid_device* HID_API_EXPORT HID_API_CALL hid_open(unsigned short vendor_id,
                                                 unsigned short product_id,
                                                 const wchar_t* serial_number) {
    Settings settings = read_settings();
    if (auto replay = replay_session(settings))
        return open_replayed(std::move(replay), vendor_id, product_id);
    for (const BusEntry& e : bus_listing(settings)) {
        if (e.vendor_id != vendor_id || e.product_id != product_id) continue;
        if (serial_number && *serial_number) continue;  // simulated devices have no serial number
        return open_entry(e, read_settings(e.unit));
    }
    std::string why = printf_text("no HID device %s on the simulated bus",
                                  ids_text(vendor_id, product_id).c_str());
    if (!settings.state_dir) why += " (ZEMRO_SIM_STATE is not set, so the bus is empty)";
    fail_global(why);
    return nullptr;
}

hid_device* HID_API_EXPORT HID_API_CALL hid_open_path(const char* path) {
    Settings settings = read_settings();
    if (settings.replay) {
        fail_global("a replayed session opens devices by their ids only");
        return nullptr;
    }
    for (const BusEntry& e : bus_listing(settings))
        if (path && e.path == path) return open_entry(e, read_settings(e.unit));
    fail_global(
        printf_text("no HID device at the path \"%s\" on the simulated bus", path ? path : ""));
    return nullptr;
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data,
                                          size_t length) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    if (!data || length == 0) return fail(dev, "nothing to write");
    if (dev->replay) {
        std::string why;
        const int n = dev->replay->write(dev->replayed, {data, length}, why);
        return n < 0 ? fail(dev, why) : n;
    }
    // Each unit of a bench answers by its own settings and keeps its own state.
    Settings settings = read_settings(dev->entry.unit);
    if (auto why = gone(dev, settings)) return fail(dev, *why);
    StateDir state(*settings.state_dir);
    if (auto why = dev->responder->write({data, length}, settings, state)) return fail(dev, *why);
    return static_cast<int>(length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data,
                                                 size_t length, int milliseconds) {
    if (!dev) return -1;
    if (dev->replay) {
        // No lock on the handle while the replay waits: it keeps its own.
        std::string why;
        const int n = dev->replay->read(dev->replayed, data, length, milliseconds,
                                        read_settings().block_ms, why);
        if (n < 0) {
            std::lock_guard guard(dev->lock);
            return fail(dev, why);
        }
        return n;
    }
    std::unique_lock guard(dev->lock);
    Settings settings = read_settings(dev->entry.unit);
    // A blocking read (-1) waits too, but only so long, so a test can never hang on it.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(milliseconds < 0
                                                     ? settings.block_ms
                                                     : static_cast<unsigned>(milliseconds));
    for (;;) {
        if (auto why = gone(dev, settings)) return fail(dev, *why);
        const auto now = Clock::now();
        const auto due = dev->responder->next_due();
        if (due && *due <= now) {
            // As hidapi's libusb build hands on a zero-length packet: an empty read at once.
            dev->empty_given = !dev->empty_given && settings.empty_reads;
            if (dev->empty_given) return 0;
            std::vector<std::uint8_t> report = dev->responder->take();
            const std::size_t n = std::min(length, report.size());
            if (n) std::memcpy(data, report.data(), n);
            return static_cast<int>(n);
        }
        if (now >= deadline) {
            // A reply held back for being late comes now that the program stopped waiting.
            dev->responder->wait_ran_out();
            return 0;
        }
        // Look at the bus again now and then, so a device that leaves is noticed while waiting.
        auto wake = std::min(deadline, now + std::chrono::milliseconds(50));
        if (due) wake = std::min(wake, *due);
        guard.unlock();
        // The scheduler wakes a sleeper late by a fraction of a millisecond, which adds up over
        // thousands of packets; like the real unit, answer on time by yielding the last stretch.
        if (due && *due == wake && *due - now < std::chrono::milliseconds(2)) {
            while (Clock::now() < *due) std::this_thread::yield();
        } else {
            std::this_thread::sleep_until(due && *due == wake ? wake - std::chrono::milliseconds(1)
                                                              : wake);
        }
        guard.lock();
        settings = read_settings(dev->entry.unit);
    }
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length) {
    if (!dev) return -1;
    bool nonblocking;
    {
        std::lock_guard guard(dev->lock);
        nonblocking = dev->nonblocking;
    }
    return hid_read_timeout(dev, data, length, nonblocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    dev->nonblocking = nonblock != 0;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev, const unsigned char*,
                                                        size_t) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    return fail(dev, "the simulated unit has no feature reports");
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char*, size_t) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    return fail(dev, "the simulated unit has no feature reports");
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device* dev, unsigned char*, size_t) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    return fail(dev, "the simulated unit does not hand out input reports on request");
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
    if (!dev) return;
    if (dev->replay) dev->replay->close(dev->replayed);
    free_info(dev->info);
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device* dev, wchar_t* string,
                                                    size_t maxlen) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    return copy_string(dev, dev->entry.manufacturer, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    return copy_string(dev, dev->entry.product, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device* dev, wchar_t* string,
                                                     size_t maxlen) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    return copy_string(dev, std::wstring(), string, maxlen);
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info(hid_device* dev) {
    if (!dev) return nullptr;
    std::lock_guard guard(dev->lock);
    if (!dev->info) dev->info = make_info(dev->entry);
    return dev->info;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device* dev, int, wchar_t*, size_t) {
    if (!dev) return -1;
    std::lock_guard guard(dev->lock);
    return fail(dev, "the simulated unit has no indexed strings");
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
    // A library that answers the same words whatever happened, as hidapi's libusb build does.
    if (const std::optional<std::string> always = read_settings().hid_error) {
        constant_error = widen(*always);
        return constant_error.c_str();
    }
    if (!dev) return global_error.c_str();
    std::lock_guard guard(dev->lock);
    return dev->error.empty() ? L"Success" : dev->error.c_str();
}

HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version(void) {
    static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR,
                                         HID_API_VERSION_PATCH};
    return &version;
}

HID_API_EXPORT const char* HID_API_CALL hid_version_str(void) { return HID_API_VERSION_STR; }
