// The updater's single window in the system's own controls: the version card and status line,
// the buttons, the hidden steps panel and progress bar, and the Details log. It only draws the
// window model: every click and each tick of its two timers goes to the model, and the controls
// are then brought in line with what the model shows. It holds no job state and takes no
// decision of its own.
//
// Every text a person reads is in a real control (a static text, a button, the log's edit
// control), so that screen readers and other programs can read it; only the cards' frames and
// the two dots are drawn by the window itself.
#pragma once

#include "control_ids.h"
#include "gdi.h"
#include "window_model.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zemro::win32 {

class Win32Dialogs;

using model::POLL_MS;
using model::PUMP_MS;
using model::UpdaterSetup;

class Updater {
public:
    // Creates the window (not yet shown), starts the pump and opens the model: the two opening
    // log lines, then the demo state that `args.demo` names or the check job. Dialogs left out
    // of `setup` are the system's own. Throws std::runtime_error when the window cannot be
    // created.
    Updater(model::WindowArgs args, UpdaterSetup setup = {});
    // Destroys the window if the person has not closed it already.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    HWND hwnd() const { return hwnd_; }
    // False once the window was destroyed (Close, or its close box).
    bool is_open() const { return hwnd_ != nullptr; }

    // --- the person's actions and the timers (UI thread): the model decides, the window draws ---
    void on_primary();
    void on_pick_file();
    void on_toggle();
    void on_copy();
    void on_save();
    // Applies every queued message and draws the result (its timer runs it every PUMP_MS).
    void _pump();
    // One poll of the watch light (its timer runs it every POLL_MS while the light polls).
    void _watch();

    // --- for tests and the demo pictures ---
    const model::Shown& shown() const { return model_.shown(); }
    // Brings the controls in line with the model after a test changed the model directly.
    void draw();
    // Runs `job` like a job of the window (nothing happens while one runs).
    void start(model::Job job);
    // The window's scaling: dots per inch of the screen it is on (96 is 100%).
    UINT dpi() const { return dpi_; }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void on_command(int id);

    void _build();
    HWND _row(const std::string& label, int row);
    HWND label(int id, const std::string& text, const char* fg, const char* bg, HFONT font,
               DWORD style = 0);
    HWND button(int id, const std::string& text);
    void _set_icon();
    void _make_fonts();
    void _layout();
    void _paint(HDC dc);
    void _draw_status();
    void _draw_pieces();
    void _draw_watch_light();
    void _draw_log();
    void _show(const std::vector<HWND>& controls, bool on);

    std::shared_ptr<Win32Dialogs> dialogs_;  // the system's dialogs, unless the setup gave others
    model::WindowModel model_;
    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;

    // What the controls show now, as last drawn; a draw touches only what differs.
    model::Shown drawn_;
    std::size_t lines_drawn_ = 0;
    bool watch_timer_on_ = false;

    // --- fonts for the window's DPI ---
    Font heading_font_, label_font_, value_font_, status_font_, steps_heading_font_, step_font_,
        mono_font_, button_font_;

    // --- controls ---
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
    Brush bg_brush_, card_brush_;
    HICON icon_big_ = nullptr, icon_small_ = nullptr;

    // Where the window draws its own: the cards' frames and the two dots, from the last layout.
    RECT version_card_{}, steps_card_{}, log_box_{}, dot_{}, wdot_{};
};

}  // namespace zemro::win32
