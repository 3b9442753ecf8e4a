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

void start_on_worker(std::shared_ptr<MessageQueue> queue, Job job) {
    std::thread([queue = std::move(queue), job = std::move(job)] {
        run_job(*queue, job);
    }).detach();
}

}  // namespace zemro::model
