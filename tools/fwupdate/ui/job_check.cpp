// The check job: the update flow's check on the real unit and update server.
#include "updater.h"

#include "flow_check.h"
#include "update_address.h"

namespace zemro::ui {

void Updater::job_check() {
    update::UsbRunningUnit unit;
    update::check_for_update(
        manifest, unit, [this] { return update::manifest_url(dirs); }, update::https_fetch,
        _poster());
}

}  // namespace zemro::ui
