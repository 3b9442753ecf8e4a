// UI messages: what a job running on the worker thread asks the window to show. The worker posts
// them to a MessageQueue; the window's pump takes them on the UI thread, first in, first out.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zemro::ui {

using Payload = std::variant<std::monostate, std::string, bool, int,
                             std::pair<std::string, std::string>>;

struct UiMessage {
    std::string kind;  // "log", "status", "device", "server", "button", "progress", "bar",
                       // "steps", "watch", "found", "fail", "done"
    Payload payload;
};

// Unbounded, so posting never waits. Shared through a shared_ptr between the window and the
// worker, so a window that closes while a job runs never pulls the queue from under it.
class MessageQueue {
public:
    void push(UiMessage message) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(message));
    }

    // The oldest message, or none when the queue is empty; never waits for one.
    std::optional<UiMessage> take() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        UiMessage front = std::move(items_.front());
        items_.pop_front();
        return front;
    }

private:
    std::mutex mutex_;
    std::deque<UiMessage> items_;
};

}  // namespace zemro::ui
