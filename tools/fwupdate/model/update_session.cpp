/*
 * Each job hands the session's shared fields to a flow function, together with a `poster` that
 * feeds the queue. `job_update` fills `image_` and `target_` and calls `job_write` itself, while
 * `choose_image` fills them for a `job_write` started later.
 */
#include "update_session.h"

#include "flow_download.h"
#include "flow_write.h"

#include <span>

namespace zemro::model {

UpdateSession::UpdateSession(World world, bool dry_run, std::shared_ptr<MessageQueue> queue)
    : world_(std::move(world)), dry_run_(dry_run), queue_(std::move(queue)) {}

update::Post UpdateSession::poster() const {
    // The callback owns a share of the queue, not of the session, so it may outlive the session.
    return [queue = queue_](update::Message message) { queue->push(std::move(message)); };
}

void UpdateSession::job_check() {
    update::check_for_update(release_, *world_.unit, world_.update_address, world_.fetch, poster());
}

void UpdateSession::job_update() {
    update::Download download = update::download_update(release_, world_.fetch, poster());
    // Stored only once the download has returned: if it throws, the former image and target stay.
    image_ = std::move(download.image);
    target_ = std::move(download.target);
    job_write();
}

void UpdateSession::job_write() {
    const std::span<const std::uint8_t> bytes =
        image_ ? std::span<const std::uint8_t>(*image_) : std::span<const std::uint8_t>();
    update::write_and_confirm(bytes, target_, dry_run_, *world_.bootloader, *world_.unit,
                              *world_.clock, world_.times, poster());
}

void UpdateSession::choose_image(std::vector<std::uint8_t> image, std::string target) {
    image_ = std::move(image);
    target_ = std::move(target);
}

}  // namespace zemro::model
