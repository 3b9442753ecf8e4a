// The demo states: one of the window's looks at start, without a unit or a network. They change
// only what the window shows; no job starts.
#include "updater.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zemro::ui {

void Updater::_demo(const std::string& name) {
    v_device->setText("1.1.16");
    v_server->setText("1.1.17");
    if (name == "up-to-date") {
        v_server->setText("1.1.16");
        set_status("Your firmware is up to date.", "ok");
    } else if (name == "available") {
        set_status("Firmware 1.1.17 is available. Your unit is on 1.1.16.", "busy");
        btn->setText("Update firmware");
    } else if (name == "writing") {
        set_status("Writing firmware. Do not disconnect anything.", "busy");
        show_bar(true);
        bar->setValue(620);
    } else if (name == "upgrade") {
        set_status("Put the ZEMRO into upgrade mode using the steps below. This will start on its "
                   "own.",
                   "busy");
        show_steps(true);
    } else if (name == "done") {
        v_device->setText("1.1.17");
        set_status("Updated. Your ZEMRO is running firmware 1.1.17.", "ok");
    } else if (name == "error") {
        set_status("The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, "
                   "so take out BOTH the USB cable and the power lead before holding reset. "
                   "Nothing was written.",
                   "bad");
        if (!expanded) on_toggle();
    }
    log("demo state: " + name);
}

}  // namespace zemro::ui
