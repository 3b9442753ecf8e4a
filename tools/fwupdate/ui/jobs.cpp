// The jobs of the updater window. These are placeholders that keep the window usable until the
// check, update and write jobs are written: they only say what they would do.
#include "updater.h"

namespace zemro::ui {

void Updater::job_check() {
    post("status", std::pair<std::string, std::string>{"Checking...", "busy"});
    post("button", std::string("Check again"));
    post("status", std::pair<std::string, std::string>{"Ready.", "idle"});
}

void Updater::job_update() { post("log", std::string("the update is not available yet")); }

void Updater::job_write() { post("log", std::string("writing is not available yet")); }

void Updater::on_pick_file() {}

void Updater::_demo(const std::string& name) {
    log("demo state: " + name);
}

}  // namespace zemro::ui
