// One job at a time, away from the UI thread: the job reports only through UI messages, and its
// last message is always "done".
#pragma once

#include "message_queue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace zemro::model {

using Job = std::function<void()>;

// Runs `job`. When it fails, posts its error report as "log" (white space at the end removed)
// and its message as "fail"; in every case posts "done" last.
void run_job(MessageQueue& queue, const Job& job);

// How a job is started: on a worker thread in the program, where the test likes in tests.
using JobStarter = std::function<void(std::shared_ptr<MessageQueue>, Job)>;

// Worker threads that run `run_job` detached: neither kept alive by the program nor joined, each
// holding its own share of the queue and of whatever the job captured. Counts the threads that
// have not ended, so the program knows at its end whether one still runs.
class Workers {
public:
    // Starts `job` on a new thread.
    void start(std::shared_ptr<MessageQueue> queue, Job job);
    // True until every started thread has let go of its job and queue.
    bool running() const { return live_->load() > 0; }

private:
    std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace zemro::model
