// The check: asks the running unit for its version, reads the published manifest and decides
// what to offer.
#pragma once

#include "fetch.h"
#include "flow_message.h"
#include "release.h"
#include "unit.h"

#include <functional>
#include <string>

namespace zemro::update {

// Gives the update address when asked; "" when there is none. A file it passed over on the way
// (one that another account could change) is told to the log callback, one line each.
using AddressFn = std::function<std::string(const isp::LogFn& passed_over)>;

// Posts every step of the check and ends with one of: a "fail" (no update address, the server
// unreachable or its answer unreadable, no release listed), a status with "Check again" (no unit,
// up to date, unit ahead), or the offer with "Update firmware". `release` is replaced by the
// fetched manifest's as soon as it parses and keeps its value when nothing parsed. A manifest
// whose top level or `firmware` is not an object fails with an error after it was kept; nothing
// more is posted then.
void check_for_update(Release& release, RunningUnit& unit, const AddressFn& update_address,
                      const FetchFn& fetch, const Post& post);

}  // namespace zemro::update
