#include "replay.h"

#include "state_dir.h"
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace zemro::simunit {

namespace {

using Call = RecordedCall::Kind;

BusEntry entry_of(const RecordedDevice& d, std::size_t index) {
    const Kind kind = d.vendor_id == UNIT_BOOT_VID && d.product_id == UNIT_BOOT_PID ? Kind::boot
                      : d.vendor_id == UNIT_APP_VID && d.product_id == UNIT_APP_PID ? Kind::app
                                                                                    : Kind::extra;
    return {kind,
            d.vendor_id,
            d.product_id,
            widen(d.manufacturer),
            widen(d.product),
            printf_text("replay:%zu:%s", index, ids_text(d.vendor_id, d.product_id).c_str())};
}

// Whether a recorded enumeration asked at least as broadly as this one, so that its answer,
// narrowed to these ids, is the answer now.
bool covers(const RecordedCall& e, std::uint16_t vid, std::uint16_t pid) {
    return (e.vendor_id == 0 || e.vendor_id == vid) && (e.product_id == 0 || e.product_id == pid);
}

template <class D>
std::chrono::steady_clock::duration scaled_by(D d, double scale) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(d) * scale);
}

const char* const kNothingAnswers = "nothing answers: the replay has departed from the recording";

}  // namespace

Replay::Replay(const std::filesystem::path& recording,
               std::optional<std::filesystem::path> state_dir, double scale)
    : name_(recording.string()),
      state_dir_(std::move(state_dir)),
      scale_(scale),
      reached_(Clock::now()) {
    Recording r = read_recording(recording);
    if (r.problem) {
        problem_ = printf_text("the recording %s cannot be replayed: %s", name_.c_str(),
                               r.problem->c_str());
        std::fprintf(stderr, "simulated unit: %s.\n", problem_->c_str());
        return;
    }
    for (RecordedCall& c : r.calls) {
        if (c.kind == Call::enumerate)
            enumerations_.emplace_back(conversation_.size(), std::move(c));
        else
            conversation_.push_back(std::move(c));
    }
}

const RecordedCall* Replay::next() const {
    return next_ < conversation_.size() ? &conversation_[next_] : nullptr;
}

bool Replay::is_next(RecordedCall::Kind kind, int handle) const {
    const RecordedCall* c = next();
    return c && c->kind == kind && c->handle == handle;
}

void Replay::advance() {
    ++next_;
    reached_ = Clock::now();
}

// Where the recording's own clock stands: the end of the conversation call last answered, plus
// the time since, stretched back by the scale.
double Replay::recorded_now() const {
    if (frozen_at_) return *frozen_at_;
    double base = 0;
    if (next_ > 0) {
        const RecordedCall& last = conversation_[next_ - 1];
        base = last.t_ms + last.took_ms;
    } else if (!enumerations_.empty() || !conversation_.empty()) {
        base = std::min(enumerations_.empty() ? std::numeric_limits<double>::max()
                                              : enumerations_.front().second.t_ms,
                        conversation_.empty() ? std::numeric_limits<double>::max()
                                              : conversation_.front().t_ms);
    }
    if (scale_ <= 0) return std::numeric_limits<double>::infinity();
    const double since = std::chrono::duration<double, std::milli>(Clock::now() - reached_).count();
    return base + since / scale_;
}

void Replay::diverge(const std::string& program_did) {
    frozen_at_ = recorded_now();
    const RecordedCall* c = next();
    // A program that goes on past the recording's end (a wait that counts time, run faster than
    // it was recorded) meets a unit that says nothing more. That is no departure from what it
    // sent, so it is noted, not written down as a divergence.
    if (!c) {
        std::fprintf(stderr,
                     "simulated unit: replaying %s: the program %s after the recording's end; "
                     "nothing answers from here on.\n",
                     name_.c_str(), program_did.c_str());
        return;
    }
    const std::string what = printf_text("replaying %s: the program %s where the recording has %s",
                                         name_.c_str(), program_did.c_str(), describe(*c).c_str());
    std::fprintf(stderr, "SIMULATED UNIT DIVERGENCE: %s\n", what.c_str());
    if (state_dir_) StateDir(*state_dir_).append("divergence.log", what);
}

std::vector<BusEntry> Replay::enumerate(std::uint16_t vid, std::uint16_t pid) {
    std::lock_guard guard(lock_);
    const double now = recorded_now();
    // The last answer given before this point of the recording, else the first one after it.
    const RecordedCall* answer = nullptr;
    for (const auto& [before, e] : enumerations_) {
        if (!covers(e, vid, pid)) continue;
        if (before < next_ || (before == next_ && e.t_ms <= now)) {
            answer = &e;
        } else {
            if (!answer) answer = &e;
            break;
        }
    }
    std::vector<BusEntry> out;
    if (!answer) return out;
    for (std::size_t i = 0; i < answer->devices.size(); ++i) {
        const RecordedDevice& d = answer->devices[i];
        if ((vid && d.vendor_id != vid) || (pid && d.product_id != pid)) continue;
        out.push_back(entry_of(d, i));
    }
    return out;
}

std::optional<int> Replay::open(std::uint16_t vid, std::uint16_t pid, std::string& error) {
    std::lock_guard guard(lock_);
    if (problem_ || frozen_at_) {
        error = problem_.value_or(kNothingAnswers);
        return std::nullopt;
    }
    const RecordedCall* c = next();
    if (!c || c->kind != Call::open || c->vendor_id != vid || c->product_id != pid) {
        diverge("opened " + ids_text(vid, pid));
        error = kNothingAnswers;
        return std::nullopt;
    }
    const RecordedCall& call = *c;
    advance();
    if (call.error) {
        error = *call.error;
        return std::nullopt;
    }
    if (state_dir_ && vid == UNIT_BOOT_VID && pid == UNIT_BOOT_PID)
        aprom_writers_[call.handle] = std::make_unique<Bootloader>();
    return call.handle;
}

// The bootloader's own bookkeeping, so that APROM, packets.log and violations.log show what a
// replayed write put into the unit. Its replies are not used: the recorded ones are.
void Replay::feed_bootloader(int handle, std::span<const std::uint8_t> report) {
    const auto it = aprom_writers_.find(handle);
    if (it == aprom_writers_.end()) return;
    Settings plain;
    plain.state_dir = state_dir_;
    plain.aprom_size = read_settings().aprom_size;
    StateDir state(*state_dir_);
    it->second->write(report, plain, state);
    while (it->second->next_due()) it->second->take();
}

int Replay::write(int handle, std::span<const std::uint8_t> report, std::string& error) {
    std::lock_guard guard(lock_);
    const int taken = static_cast<int>(report.size());
    if (problem_ || frozen_at_) return taken;  // a confused unit takes it and says nothing
    const RecordedCall* c = next();
    if (!is_next(Call::write, handle) ||
        !std::equal(report.begin(), report.end(), c->bytes.begin(), c->bytes.end())) {
        diverge(printf_text("wrote %s on handle %d", hex(report).c_str(), handle));
        return taken;
    }
    const RecordedCall& call = *c;
    advance();
    if (call.error) error = *call.error;
    if (call.result >= 0) feed_bootloader(handle, report);
    return call.result;
}

int Replay::read(int handle, std::uint8_t* data, std::size_t length, int timeout_ms,
                 unsigned block_ms, std::string& error) {
    std::unique_lock guard(lock_);
    const auto start = Clock::now();
    const auto deadline =
        start +
        std::chrono::milliseconds(timeout_ms < 0 ? block_ms : static_cast<unsigned>(timeout_ms));
    // Nothing was recorded coming now: the read times out, as with a unit that sends nothing.
    // Its wait is scaled like every other, so a replay that went astray ends quickly too.
    if (problem_ || frozen_at_ || !is_next(Call::read, handle)) {
        guard.unlock();
        std::this_thread::sleep_until(start + scaled_by(deadline - start, scale_));
        return 0;
    }
    const std::size_t index = next_;
    const RecordedCall& call = conversation_[index];
    const auto due =
        reached_ + scaled_by(std::chrono::duration<double, std::milli>(call.took_ms), scale_);
    // A report that came later than this read waits is still to come for the next one.
    if (call.result > 0 && due > deadline) {
        guard.unlock();
        std::this_thread::sleep_until(deadline);
        return 0;
    }
    guard.unlock();
    std::this_thread::sleep_until(std::min(due, deadline));
    guard.lock();
    if (next_ != index || frozen_at_) return 0;
    advance();
    if (call.result < 0) {
        error = call.error.value_or("the recorded read failed");
        return call.result;
    }
    const std::size_t n = std::min(length, call.bytes.size());
    if (n) std::memcpy(data, call.bytes.data(), n);
    return static_cast<int>(n);
}

void Replay::close(int handle) {
    std::lock_guard guard(lock_);
    if (!problem_ && !frozen_at_) {
        if (is_next(Call::close, handle))
            advance();
        else
            diverge(printf_text("closed handle %d", handle));
    }
    aprom_writers_.erase(handle);
}

std::shared_ptr<Replay> replay_session(const Settings& settings) {
    if (!settings.replay) return nullptr;
    // Never destroyed: a detached thread of the program may still call in while it ends.
    struct Current {
        std::mutex lock;
        std::shared_ptr<Replay> session;
        std::string key;
    };
    static Current* const current = new Current;
    const std::string wanted =
        settings.replay->string() + '\n' + (settings.state_dir ? settings.state_dir->string() : "");
    std::lock_guard guard(current->lock);
    if (!current->session || current->key != wanted) {
        current->session =
            std::make_shared<Replay>(*settings.replay, settings.state_dir, settings.replay_scale);
        current->key = wanted;
    }
    return current->session;
}

}  // namespace zemro::simunit
