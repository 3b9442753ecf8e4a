#include "hid_recording.h"

#include "hid_library.h"
#include "platform_text.h"
#include "text_helpers.h"
#include "write_file.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace zemro::hid::recording {

namespace {

using json = nlohmann::ordered_json;

// Taken when this file's statics are set up, as the program starts; every stamp counts from it.
const MonotonicClock::time_point program_start = MonotonicClock::now();

std::string hex_id(std::uint16_t id) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(id >> 8),
                                  static_cast<std::uint8_t>(id & 0xFF)};
    return hex_text(bytes);
}

class Recorder {
public:
    Recorder() {
        const auto path = environment_value("ZEMRO_HID_RECORD");
        if (!path || path->empty()) return;
        path_ = *path;
        // It holds the image that was written: made new for the person alone, never through a
        // link or over another account's file.
        std::string why;
        file_ = create_private_file(path_from_utf8(path_), why);
        if (!file_) {
            stop(why);
            return;
        }
        active_ = true;
        json head = {{"recording", "ZEMRO HID calls"}, {"format", 1}};
        put(head.dump() + "\n");
    }
    // Read without the lock on every HID call, while a failed write may stop the recording on
    // another thread.
    bool on() const { return active_.load(std::memory_order_relaxed); }

    // Writes one call as a line, adding its sequence number and thread.
    void add(json call) {
        std::lock_guard guard(lock_);
        if (!file_) return;
        json line = {{"seq", ++seq_}, {"thread", thread_number()}};
        line.update(call);
        put(line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    }

    // Handles are numbered in the order they were opened; the number stays in the record.
    int number_of(const hid_device* dev) {
        std::lock_guard guard(lock_);
        const auto it = handles_.find(dev);
        return it == handles_.end() ? 0 : it->second;
    }
    int number_new(const hid_device* dev) {
        std::lock_guard guard(lock_);
        return handles_[dev] = ++last_handle_;
    }
    int forget(const hid_device* dev) {
        std::lock_guard guard(lock_);
        const auto it = handles_.find(dev);
        if (it == handles_.end()) return 0;
        const int n = it->second;
        handles_.erase(it);
        return n;
    }

private:
    int thread_number() {
        const auto [it, added] = threads_.emplace(std::this_thread::get_id(), threads_.size() + 1);
        return static_cast<int>(it->second);
    }

    // Called with the lock held (or before anyone else can see the recorder).
    void put(const std::string& line) {
        if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0)
            stop(std::strerror(errno));
    }

    void stop(const std::string& why) {
        std::fprintf(stderr, "Recording of the HID calls stopped: %s cannot be written (%s).\n",
                     printable_text(path_).c_str(), why.c_str());
        active_ = false;
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    std::mutex lock_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::atomic<bool> active_ = false;
    std::uint64_t seq_ = 0;
    int last_handle_ = 0;
    std::map<const hid_device*, int> handles_;
    std::map<std::thread::id, std::size_t> threads_;
};

// Never destroyed: a detached worker may still be in a read while the program ends, and every
// line is flushed as it is written, so there is nothing to close.
Recorder& recorder() {
    static Recorder* const the_recorder = new Recorder;
    return *the_recorder;
}

// Milliseconds to the microsecond, which is as fine as the stamps mean anything.
double ms_between(MonotonicClock::time_point from, MonotonicClock::time_point to) {
    return std::round(std::chrono::duration<double, std::milli>(to - from).count() * 1000.0) /
           1000.0;
}

double ms_since_start(MonotonicClock::time_point at) { return ms_between(program_start, at); }

json call(const char* name, MonotonicClock::time_point at) {
    return {{"t", ms_since_start(at)}, {"call", name}};
}

// Recording must never be the reason the program fails.
template <class F>
void guarded(F&& f) noexcept {
    try {
        if (on()) f();
    } catch (...) {
    }
}

}  // namespace

bool on() { return recorder().on(); }

void enumerated(MonotonicClock::time_point at, std::uint16_t vid, std::uint16_t pid,
                const std::vector<DeviceInfo>& found) {
    guarded([&] {
        json c = call("enumerate", at);
        c["vid"] = hex_id(vid);
        c["pid"] = hex_id(pid);
        json devices = json::array();
        for (const DeviceInfo& d : found)
            devices.push_back({{"vid", hex_id(d.vendor_id)},
                               {"pid", hex_id(d.product_id)},
                               {"manufacturer", d.manufacturer},
                               {"product", d.product}});
        c["devices"] = std::move(devices);
        recorder().add(std::move(c));
    });
}

void opened(MonotonicClock::time_point at, std::uint16_t vid, std::uint16_t pid,
            const hid_device* dev, const std::string& error) {
    guarded([&] {
        json c = call("open", at);
        c["vid"] = hex_id(vid);
        c["pid"] = hex_id(pid);
        if (dev)
            c["handle"] = recorder().number_new(dev);
        else
            c["error"] = error;
        recorder().add(std::move(c));
    });
}

void closing(const hid_device* dev) {
    guarded([&] {
        json c = call("close", MonotonicClock::now());
        c["handle"] = recorder().forget(dev);
        recorder().add(std::move(c));
    });
}

void wrote(MonotonicClock::time_point at, const hid_device* dev,
           std::span<const std::uint8_t> report, int result, const std::string& error) {
    guarded([&] {
        json c = call("write", at);
        c["handle"] = recorder().number_of(dev);
        c["bytes"] = hex_text(report);
        c["result"] = result;
        if (result < 0) c["error"] = error;
        recorder().add(std::move(c));
    });
}

void read(MonotonicClock::time_point at, const hid_device* dev, std::size_t max, int timeout_ms,
          int result, std::span<const std::uint8_t> data, const std::string& error) {
    guarded([&] {
        const auto done = MonotonicClock::now();
        json c = call("read", at);
        c["handle"] = recorder().number_of(dev);
        c["max"] = max;
        c["timeout_ms"] = timeout_ms;
        c["ms"] = ms_between(at, done);
        c["result"] = result;
        if (result > 0) c["bytes"] = hex_text(data);
        if (result < 0) c["error"] = error;
        recorder().add(std::move(c));
    });
}

}  // namespace zemro::hid::recording
