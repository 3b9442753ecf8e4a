// The identifiers of the window's controls, as the window's description numbers them. A person
// never sees them; screen readers, tests and other programs find a control with them
// (GetDlgItem).
#pragma once

#include "window_description.h"

namespace zemro::win32 {

constexpr int id_of(model::Control control) { return static_cast<int>(control); }

enum ControlId : int {
    ID_HEADING = id_of(model::Control::heading),
    ID_DEVICE_LABEL = id_of(model::Control::device_label),
    ID_DEVICE = id_of(model::Control::device),  // v_device
    ID_SERVER_LABEL = id_of(model::Control::server_label),
    ID_SERVER = id_of(model::Control::server),  // v_server
    ID_STATUS = id_of(model::Control::status),
    ID_FILE = id_of(model::Control::file),        // btn_file
    ID_CLOSE = id_of(model::Control::close),      // btn2
    ID_PRIMARY = id_of(model::Control::primary),  // btn
    ID_TOGGLE = id_of(model::Control::toggle),
    ID_STEPS_HEADING = id_of(model::Control::steps_heading),
    ID_STEP_1 = id_of(model::Control::step_1),  // the steps follow one after the other
    ID_WATCH_TEXT = id_of(model::Control::watch_text),
    ID_BAR = id_of(model::Control::bar),
    ID_LOG = id_of(model::Control::log),  // the Details log's text view
    ID_COPY = id_of(model::Control::copy),
    ID_SAVE = id_of(model::Control::save),
};

// The window's timers.
enum TimerId : unsigned {
    TIMER_PUMP = 1,   // the message pump, every PUMP_MS
    TIMER_WATCH = 2,  // the watch light's next poll, when the model asks for one
};

// The window's class name, by which other programs and tests find it.
inline constexpr const wchar_t* WINDOW_CLASS = L"ZemroFirmwareUpdate";

}  // namespace zemro::win32
