// One job at a time, away from the UI thread: the job reports only through UI messages, and its
// last message is always "done".
#pragma once

#include "message_queue.h"

#include <functional>
#include <memory>

namespace zemro::model {

using Job = std::function<void()>;

// Runs `job`. When it fails, posts its error report as "log" (white space at the end removed)
// and its message as "fail"; in every case posts "done" last.
void run_job(MessageQueue& queue, const Job& job);

// How a job is started: on a worker thread in the program, where the test likes in tests.
using JobStarter = std::function<void(std::shared_ptr<MessageQueue>, Job)>;

// Runs `run_job` on a detached background thread, which neither keeps the program alive nor is
// joined; the thread holds its own share of the queue and of whatever the job captured.
void start_on_worker(std::shared_ptr<MessageQueue> queue, Job job);

}  // namespace zemro::model
