/*
 * Runs a job with its failures turned into messages, on a detached thread that counts itself. The
 * count rises on the caller's thread and falls only after the inner block has released queue and
 * job.
 */
#include "job_runner.h"

#include "error_report.h"
#include "text_helpers.h"

#include <thread>

namespace zemro::model {

void run_job(MessageQueue& queue, const Job& job) {
    try {
        job();
    } catch (const std::exception& error) {
        queue.push(update::msg::Log{std::string(trim_end(error_report(std::current_exception())))});
        queue.push(update::msg::Fail{error.what()});
    } catch (...) {
        queue.push(update::msg::Log{std::string(trim_end(error_report(std::current_exception())))});
        queue.push(update::msg::Fail{"The job failed."});
    }
    queue.push(update::msg::Done{});
}

void Workers::start(std::shared_ptr<MessageQueue> queue, Job job) {
    // Raised before the thread exists, so `running` cannot miss a thread that has yet to take its
    // first step.
    live_->fetch_add(1);
    std::thread([live = live_, queue = std::move(queue), job = std::move(job)]() mutable {
        {
            // Let go of the job (and the session it holds) before the thread counts as ended.
            const auto q = std::move(queue);
            const Job work = std::move(job);
            run_job(*q, work);
        }
        live->fetch_sub(1);
    }).detach();
}

}  // namespace zemro::model
