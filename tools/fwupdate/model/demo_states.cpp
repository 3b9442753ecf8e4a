// The demo states: one of the window's looks at start, without a unit or a network. They change
// only what the window shows; no job starts, and the session keeps its initial values. Their
// texts are the flow's own, with demo numbers.
#include "window_model.h"

#include "flow_texts.h"

namespace zemro::model {

void WindowModel::_demo(const std::string& name) {
    const std::string on_unit = "1.1.16";
    const std::string published = "1.1.17";
    shown_.device = on_unit;
    shown_.server = published;
    if (name == "up-to-date") {
        shown_.server = on_unit;
        set_status(update::UP_TO_DATE, State::ok);
    } else if (name == "available") {
        set_status(update::firmware_available(published, on_unit), State::busy);
        const update::msg::Button primary = update::update_firmware_button();
        shown_.primary_label = primary.label;
        shown_.primary_action = primary.action;
    } else if (name == "writing") {
        set_status(update::WRITING, State::busy);
        show_bar(true);
        shown_.bar_value = 620;
    } else if (name == "upgrade") {
        set_status(update::UPGRADE_MODE_STEPS, State::busy);
        show_steps(true);
    } else if (name == "done") {
        shown_.device = published;
        set_status(update::updated_to(published), State::ok);
    } else if (name == "error") {
        set_status(update::NEVER_IN_UPGRADE_MODE, State::bad);
        if (!shown_.expanded) on_toggle();
    }
    log("demo state: " + name);
}

}  // namespace zemro::model
