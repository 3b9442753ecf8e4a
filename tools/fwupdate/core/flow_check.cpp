#include "flow_check.h"

#include "flow_texts.h"
#include "version.h"

namespace zemro::update {

void check_for_update(json& manifest, RunningUnit& unit, const AddressFn& update_address,
                      const FetchFn& fetch, const Post& post) {
    post("steps", false);
    post("bar", false);
    post("status", Status{CHECKING, "busy"});
    post("log", "");
    post("log", "--- checking ---");

    // A query that fails leaves its reason in the log.
    const std::string v = unit.version(log_to(post));
    post("device", v);
    post("log", "unit reports: " +
                    (v.empty() ? "nothing - not connected, or already in upgrade mode" : v));

    const std::string url = update_address();
    if (url.empty()) {
        post("log", "no update address in WebPages2/js/update-config.js");
        post("fail", std::string("Could not find the update address. Reinstall the ZEMRO DSP "
                                 "software, or use \"") +
                         INSTALL_A_FILE + "\".");
        return;
    }
    post("log", "reading " + url);

    json parsed;
    try {
        parsed = parse_manifest(fetch(url));
    } catch (const std::exception& e) {
        post("log", "  " + std::string(e.what()));
        post("fail", std::string("Could not reach the update server. Check the internet "
                                 "connection, or use \"") +
                         INSTALL_A_FILE + "\".");
        return;
    }
    manifest = std::move(parsed);
    // A top level or a release that is not an object fails the check here.
    const json firmware = firmware_of(manifest);
    const std::string sv = text_at(firmware, "version");

    post("server", sv);
    post("log", "published firmware: " + (sv.empty() ? std::string("none") : sv) + " (" +
                    shown_at(firmware, "file") + ", " + shown_at(firmware, "size") + " bytes)");

    // The order of the tests is the decision: no release before no unit, no unit before any
    // comparison, the same version before the unit being ahead; all else is an offer.
    if (sv.empty()) {
        post("fail", "The update server does not list a firmware release yet.");
        return;
    }
    if (v.empty()) {
        post("status", Status{"Connect the ZEMRO and check again, or use \"Install a firmware "
                              "file...\" if it is already in upgrade mode.",
                              "idle"});
        post("button", CHECK_AGAIN);
        return;
    }
    if (same(sv, v)) {
        post("status", Status{UP_TO_DATE, "ok"});
        post("button", CHECK_AGAIN);
        return;
    }
    if (newer(v, sv)) {
        post("log", "the unit is AHEAD of the published release - offering nothing");
        post("status", Status{"Your unit is on " + v +
                                  ", which is newer than the published "
                                  "release (" +
                                  sv + "). Nothing to do.",
                              "ok"});
        post("button", CHECK_AGAIN);
        return;
    }
    post("status", Status{firmware_available(sv, v), "busy"});
    post("button", UPDATE_FIRMWARE);
}

}  // namespace zemro::update
