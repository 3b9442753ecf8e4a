// The demo states: one of the window's looks at start, without a unit or a network. They change
// only what the window shows; no job starts. Their texts are the flow's own, with demo numbers.
#include "updater.h"

#include "flow_texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zemro::ui {

void Updater::_demo(const std::string& name) {
    const std::string on_unit = "1.1.16";
    const std::string published = "1.1.17";
    v_device->setText(QString::fromStdString(on_unit));
    v_server->setText(QString::fromStdString(published));
    if (name == "up-to-date") {
        v_server->setText(QString::fromStdString(on_unit));
        set_status(update::UP_TO_DATE, "ok");
    } else if (name == "available") {
        set_status(update::firmware_available(published, on_unit), "busy");
        btn->setText(update::UPDATE_FIRMWARE);
    } else if (name == "writing") {
        set_status(update::WRITING, "busy");
        show_bar(true);
        bar->setValue(620);
    } else if (name == "upgrade") {
        set_status(update::UPGRADE_MODE_STEPS, "busy");
        show_steps(true);
    } else if (name == "done") {
        v_device->setText(QString::fromStdString(published));
        set_status(update::updated_to(published), "ok");
    } else if (name == "error") {
        set_status(update::NEVER_IN_UPGRADE_MODE, "bad");
        if (!expanded) on_toggle();
    }
    log("demo state: " + name);
}

}  // namespace zemro::ui
