// The updater's single window in the system's own controls: the version card and status line,
// the buttons, the hidden steps panel and progress bar, and the Details log. It only draws the
// window model: every click and each tick of its two timers goes to the model, and the controls
// are then brought in line with what the model shows. It holds no job state and takes no
// decision of its own.
//
// Every text a person reads is in a real control (a static text, a button, the log's edit
// control), so that screen readers and other programs can read it; only the cards' frames and
// the two dots are drawn by the window itself. The controls, their texts, colours, states and
// Tab order come from the window's description (window_description.h).
#pragma once

#include "control_ids.h"
#include "front_end.h"
#include "gdi.h"

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zemro::win32 {

class FocusMark;
class Win32Dialogs;

using model::POLL_MS;
using model::PUMP_MS;
using model::UpdaterSetup;

class Updater final : public model::FrontEnd {
public:
    // Creates the window (not yet shown), starts the pump and opens the model: the two opening
    // log lines, then the demo state that `args.demo` names or the check job. Dialogs left out
    // of `setup` are the system's own. Throws std::runtime_error when the window cannot be
    // created.
    Updater(model::WindowArgs args, UpdaterSetup setup = {});
    // Destroys the window if the person has not closed it already.
    ~Updater() override;

    HWND hwnd() const { return hwnd_; }
    // False once the window was destroyed (Close, or its close box).
    bool is_open() const { return hwnd_ != nullptr; }

    // One message of the thread's loop, as a person's key or click arrives: Tab and Shift+Tab
    // walk the description's order (also out of the log), Enter and the keypad's Enter press the
    // focused button or toggle (Space too), Esc does nothing at all; everything else goes the
    // usual way.
    void process(MSG& message);

    void draw() override;

    // The window's scaling: dots per inch of the screen it is on (96 is 100%).
    UINT dpi() const { return dpi_; }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void on_command(int id, int code);
    // Pre-handles a key of the window's controls; true when it was used up here.
    bool key(const MSG& message);
    void focus_next(bool back);

    void _build();
    HWND create(const model::ControlInfo& info);
    HWND control(model::Control id) const;
    void _set_icon();
    void _make_fonts();
    HFONT font(model::FontRole role) const;
    void _layout();
    void _paint(HDC dc);
    void _draw_toggle(const DRAWITEMSTRUCT& item);
    std::string put_on_clipboard(const std::string& content) override;
    // Applies what differs between the description and the controls; true when a size changed.
    bool _apply();
    void _draw_log();
    void _arm_watch_timer();
    void _announce_status();
    void _mark_focus();

    std::shared_ptr<Win32Dialogs> dialogs_;  // the system's dialogs, unless the setup gave others
    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;

    // What the controls show now, as last drawn; a draw touches only what differs.
    model::Shown drawn_;
    std::size_t lines_drawn_ = 0;
    bool first_apply_ = true;  // the first draw announces nothing
    bool drawing_ = false;     // a draw runs: focus moves are the system's, not the person's
    std::unique_ptr<FocusMark> focus_mark_;  // the frame around the control with the focus

    // --- fonts for the window's DPI, one per role ---
    std::array<Font, 8> fonts_;

    // --- controls, in the order of the description, and by name for the layout ---
    std::vector<HWND> controls_;
    HWND heading = nullptr;
    HWND device_label = nullptr, server_label = nullptr;
    HWND v_device = nullptr, v_server = nullptr;
    HWND status = nullptr;
    HWND btn = nullptr, btn2 = nullptr, btn_file = nullptr;
    HWND toggle = nullptr;
    HWND steps_heading = nullptr;
    std::vector<HWND> step_labels;
    HWND wtext = nullptr;
    HWND bar = nullptr;
    HWND text = nullptr;  // the Details log's view
    HWND copy = nullptr, save = nullptr;

    // The text and background colour of each static control.
    struct Colours {
        COLORREF fg, bg;
    };
    std::map<HWND, Colours> colours_;
    bool status_scrolls_ = false;  // the status line is capped to fit the screen
    Brush bg_brush_, card_brush_;
    HICON icon_big_ = nullptr, icon_small_ = nullptr;

    // Where the window draws its own: the cards' frames and the two dots, from the last layout.
    RECT version_card_{}, steps_card_{}, log_box_{}, dot_{}, wdot_{};
};

}  // namespace zemro::win32
