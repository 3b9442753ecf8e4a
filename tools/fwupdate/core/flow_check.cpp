#include "flow_check.h"

#include "error_report.h"
#include "flow_texts.h"
#include "version.h"

namespace zemro::update {

void check_for_update(Release& release, RunningUnit& unit, const AddressFn& update_address,
                      const FetchFn& fetch, const Post& post) {
    post(msg::Steps{false});
    post(msg::Bar{false});
    post(msg::Status{CHECKING, State::busy});
    post(msg::Log{""});
    post(msg::Log{"--- checking ---"});

    // A query that fails leaves its reason in the log.
    const std::string v = unit.version(log_to(post));
    post(msg::Device{v});
    post(msg::Log{"unit reports: " +
                  (v.empty() ? "nothing - not connected, or already in upgrade mode" : v)});

    // A configuration file passed over is a detail of the address that follows.
    const std::string url =
        update_address([&post](const std::string& line) { post(msg::Log{"  " + line}); });
    if (url.empty()) {
        post(msg::Log{"no update address in WebPages2/js/update-config.js"});
        post(msg::Fail{std::string("Could not find the update address. Reinstall the ZEMRO DSP "
                                   "software, or use \"") +
                       INSTALL_A_FILE + "\"."});
        return;
    }
    post(msg::Log{"reading " + url});

    json parsed;
    try {
        parsed = parse_manifest(fetch(url));
    } catch (const std::exception& e) {
        post(msg::Log{"  " + std::string(e.what())});
        post(msg::Fail{std::string("Could not reach the update server. Check the internet "
                                   "connection, or use \"") +
                       INSTALL_A_FILE + "\"."});
        return;
    }
    release = read_release(std::move(parsed));
    // A top level or a release that is not an object fails the check here.
    if (!release.unreadable.empty()) raise(release.unreadable);
    const std::string& sv = release.version;

    post(msg::Server{sv});
    post(msg::Log{"published firmware: " + (sv.empty() ? std::string("none") : sv) + " (" +
                  release.file.value_or("?") + ", " + release.size_text.value_or("?") + " bytes)"});

    // The order of the tests is the decision: no release before no unit, no unit before any
    // comparison, the same version before the unit being ahead; all else is an offer.
    if (sv.empty()) {
        post(msg::Fail{"The update server does not list a firmware release yet."});
        return;
    }
    if (v.empty()) {
        post(msg::Status{"Connect the ZEMRO and check again, or use \"Install a firmware "
                         "file...\" if it is already in upgrade mode.",
                         State::idle});
        post(check_again_button());
        return;
    }
    if (same(sv, v)) {
        post(msg::Status{UP_TO_DATE, State::ok});
        post(check_again_button());
        return;
    }
    if (newer(v, sv)) {
        post(msg::Log{"the unit is AHEAD of the published release - offering nothing"});
        post(msg::Status{"Your unit is on " + v + ", which is newer than the published release (" +
                             sv + "). Nothing to do.",
                         State::ok});
        post(check_again_button());
        return;
    }
    post(msg::Status{firmware_available(sv, v), State::busy});
    post(update_firmware_button());
}

}  // namespace zemro::update
