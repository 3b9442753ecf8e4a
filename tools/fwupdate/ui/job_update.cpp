// The update job: the update flow's download, then straight on into the write within the same
// job, so the buttons stay disabled until the confirmation ends.
#include "updater.h"

#include "flow_download.h"

namespace zemro::ui {

void Updater::job_update() {
    update::Download download = update::download_update(manifest, update::https_fetch, _poster());
    image = std::move(download.image);
    target = std::move(download.target);
    job_write();
}

}  // namespace zemro::ui
