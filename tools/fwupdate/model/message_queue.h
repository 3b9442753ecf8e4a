// The queue between a job on the worker thread and the window's pump on the UI thread: UI
// messages, first in, first out.
#pragma once

#include "flow_message.h"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace zemro::model {

using update::Message;

// Unbounded, so posting never waits. Shared through a shared_ptr between the window and the
// worker, so a window that closes while a job runs never pulls the queue from under it.
class MessageQueue {
public:
    void push(Message message) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(message));
    }

    // The oldest message, or none when the queue is empty; never waits for one.
    std::optional<Message> take() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        Message front = std::move(items_.front());
        items_.pop_front();
        return front;
    }

private:
    std::mutex mutex_;
    std::deque<Message> items_;
};

}  // namespace zemro::model
