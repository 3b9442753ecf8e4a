// The check job: asks the unit for its version, reads the manifest and decides what to offer.
#include "updater.h"

#include "fetch.h"
#include "manifest.h"
#include "probes.h"
#include "update_address.h"
#include "version.h"

namespace zemro::ui {

namespace {
using Status = std::pair<std::string, std::string>;
}

void Updater::job_check() {
    post("steps", false);
    post("bar", false);
    post("status", Status{"Checking...", "busy"});
    post("log", std::string());
    post("log", std::string("--- checking ---"));

    const std::string v = update::running_version([this](const std::string& line) {
        post("log", line);
    });
    post("device", v);
    post("log", "unit reports: " + (v.empty() ? "nothing - not connected, or already in upgrade mode" : v));

    const std::string url = update::manifest_url(dirs.beside, dirs.root, dirs.bundle);
    if (url.empty()) {
        post("log", std::string("no update address in WebPages2/js/update-config.js"));
        post("fail", std::string("Could not find the update address. Reinstall the ZEMRO DSP "
                                 "software, or use \"Install a firmware file...\"."));
        return;
    }
    post("log", "reading " + url);

    update::json parsed;
    try {
        parsed = update::parse_manifest(update::fetch(url));
    } catch (const std::exception& e) {
        post("log", "  " + std::string(e.what()));
        post("fail", std::string("Could not reach the update server. Check the internet "
                                 "connection, or use \"Install a firmware file...\"."));
        return;
    }
    manifest = parsed;
    // A top level or a release that is not an object fails the job here.
    const update::json firmware = update::firmware_of(manifest);
    const std::string sv = update::text_at(firmware, "version");

    post("server", sv);
    post("log", "published firmware: " + (sv.empty() ? std::string("none") : sv) + " (" +
                    update::shown_at(firmware, "file") + ", " + update::shown_at(firmware, "size") +
                    " bytes)");

    if (sv.empty()) {
        post("fail", std::string("The update server does not list a firmware release yet."));
        return;
    }
    if (v.empty()) {
        post("status", Status{"Connect the ZEMRO and check again, or use \"Install a firmware "
                              "file...\" if it is already in upgrade mode.",
                              "idle"});
        post("button", std::string("Check again"));
        return;
    }
    if (update::same(sv, v)) {
        post("status", Status{"Your firmware is up to date.", "ok"});
        post("button", std::string("Check again"));
        return;
    }
    if (update::newer(v, sv)) {
        post("log", std::string("the unit is AHEAD of the published release - offering nothing"));
        post("status", Status{"Your unit is on " + v + ", which is newer than the published "
                              "release (" + sv + "). Nothing to do.",
                              "ok"});
        post("button", std::string("Check again"));
        return;
    }
    post("status", Status{"Firmware " + sv + " is available. Your unit is on " + v + ".", "busy"});
    post("button", std::string("Update firmware"));
}

}  // namespace zemro::ui
