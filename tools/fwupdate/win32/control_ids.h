// The identifiers of the window's controls. A person never sees them; screen readers, tests and
// other programs find a control with them (GetDlgItem). They start above the dialog manager's
// own (IDOK, IDCANCEL), so that Enter and Esc never press a button of their own accord.
#pragma once

namespace zemro::win32 {

enum ControlId : int {
    ID_HEADING = 100,
    ID_DEVICE_LABEL,
    ID_DEVICE,  // v_device
    ID_SERVER_LABEL,
    ID_SERVER,  // v_server
    ID_STATUS,
    ID_FILE,     // btn_file
    ID_CLOSE,    // btn2
    ID_PRIMARY,  // btn
    ID_TOGGLE,
    ID_STEPS_HEADING,
    ID_STEP_1,  // the steps follow one after the other
    ID_WATCH_TEXT = 140,
    ID_BAR,
    ID_LOG,  // the Details log's text view
    ID_COPY,
    ID_SAVE,
};

// The window's timers.
enum TimerId : unsigned {
    TIMER_PUMP = 1,   // the message pump, every PUMP_MS
    TIMER_WATCH = 2,  // the watch light, every POLL_MS while it polls
};

// The window's class name, by which other programs and tests find it.
inline constexpr const wchar_t* WINDOW_CLASS = L"ZemroFirmwareUpdate";

}  // namespace zemro::win32
