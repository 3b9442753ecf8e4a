// One update session, without a window: what the jobs share (the release that the last check
// read, the image to write with the version it should carry, and the dry-run flag) and the jobs
// themselves, on the unit, update server and clock it is given. A job runs on the worker thread and
// speaks only through UI messages.
//
// The window and the worker each hold the session by shared ownership, so a window closed while a
// job runs leaves the job nothing of the window's to touch. No lock guards the fields: a job
// writes them on the worker thread, and the window writes them on the UI thread only while no
// job runs (the file button is disabled from the start of a job to its "done").
#pragma once

#include "clock.h"
#include "fetch.h"
#include "flow_check.h"
#include "job_times.h"
#include "message_queue.h"
#include "release.h"
#include "unit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zemro::model {

// The unit, the update server and the time that the jobs work on.
struct World {
    std::shared_ptr<update::RunningUnit> unit;
    std::shared_ptr<update::Bootloader> bootloader;
    update::FetchFn fetch;
    std::shared_ptr<Clock> clock;
    update::AddressFn update_address;  // "" when there is none
    update::JobTimes times = update::JOB_TIMES;
};

class UpdateSession {
public:
    UpdateSession(World world, bool dry_run, std::shared_ptr<MessageQueue> queue);

    // --- the jobs (worker thread) ---
    // Asks the unit for its version, reads the manifest and decides what to offer.
    void job_check();
    // Downloads the release that the last check read, compares it with the manifest and goes
    // straight on into the write, within the same job.
    void job_update();
    // Waits for upgrade mode, writes `image` (or stops before the write in a dry run) and
    // confirms that the unit reports `target`.
    void job_write();

    // --- the window's side (UI thread, while no job runs) ---
    // A firmware file the person chose and confirmed, and the version its name carries ("" for
    // none): the next write job writes it.
    void choose_image(std::vector<std::uint8_t> image, std::string target);
    const update::Release& release() const { return release_; }
    bool has_image() const { return image_.has_value(); }
    const std::string& target() const { return target_; }
    const World& world() const { return world_; }

private:
    update::Post poster() const;

    World world_;
    bool dry_run_;
    std::shared_ptr<MessageQueue> queue_;
    update::Release release_ = update::read_release(update::json::object());
    std::optional<std::vector<std::uint8_t>> image_;
    std::string target_;
};

}  // namespace zemro::model
