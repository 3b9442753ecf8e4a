// The window itself: creating it and its controls, what each message and click does, and
// bringing the controls in line with the model.
#include "updater.h"

#include "colours.h"
#include "error_report.h"
#include "flow_texts.h"
#include "platform_text.h"
#include "text_helpers.h"
#include "upgrade_steps.h"
#include "win32_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <source_location>
#include <stdexcept>

namespace zemro::win32 {

using model::BG;
using model::CARD;
using model::INK;
using model::MUTED;

namespace {

// The window's title, its heading and the log's first line.
constexpr const wchar_t* TITLE = L"ZEMRO Firmware Update";

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

// Fails with the system's own description of the last failed call, as a sentence for the error
// report: "Creating the window failed: <description> (Windows error 1400)."
[[noreturn]] void fail_system(const char* what,
                              std::source_location where = std::source_location::current()) {
    const DWORD code = GetLastError();
    wchar_t* described = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&described), 0, nullptr);
    std::string reason = described ? utf8_from_utf16(described) : "";
    if (described) LocalFree(described);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    if (reason.empty()) reason = "no description";
    zemro::raise(printf_text("%s failed: %s (Windows error %lu).", what, reason.c_str(), code),
                 where);
}

void register_class() {
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = DefWindowProcW;  // replaced per window, once it knows its Updater
        c.hInstance = instance();
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));  // the program's own, if any
        c.lpszClassName = WINDOW_CLASS;
        return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) fail_system("Registering the window class");
}

// The dialogs of the setup, or the system's own, which `owned` then keeps to give them the
// window as their owner once it exists.
UpdaterSetup with_dialogs(UpdaterSetup setup, std::shared_ptr<Win32Dialogs>& owned) {
    if (!setup.dialogs) {
        owned = std::make_shared<Win32Dialogs>();
        setup.dialogs = owned;
    }
    return setup;
}

// Handlers and timers run inside the message loop: a failure there is reported on standard
// error and the loop goes on. Nothing may leave a window procedure by an exception.
template <class Action>
void guarded(Action action) {
    try {
        action();
    } catch (...) {
        std::fprintf(stderr, "%s\n", error_report(std::current_exception()).c_str());
    }
}

// The Details toggle is a static text that acts on a press of the left button, with a pointing
// hand over it.
LRESULT CALLBACK toggle_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                             DWORD_PTR data) {
    switch (message) {
        case WM_LBUTTONDOWN:
            guarded([&] { reinterpret_cast<Updater*>(data)->on_toggle(); });
            return 0;
        case WM_SETCURSOR: SetCursor(LoadCursorW(nullptr, IDC_HAND)); return TRUE;
        case WM_NCDESTROY: RemoveWindowSubclass(hwnd, toggle_proc, id); break;
        default: break;
    }
    return DefSubclassProc(hwnd, message, w, l);
}

}  // namespace

Updater::Updater(model::WindowArgs args, UpdaterSetup setup)
    : model_(std::move(args), with_dialogs(std::move(setup), dialogs_)),
      bg_brush_(CreateSolidBrush(colour(BG))),
      card_brush_(CreateSolidBrush(colour(CARD))) {
    register_class();
    // Not resizable by the person: no sizing border and no maximize box.
    hwnd_ = CreateWindowExW(
        WS_EX_CONTROLPARENT, WINDOW_CLASS, TITLE,
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
        CW_USEDEFAULT, 400, 300, nullptr, nullptr, instance(), nullptr);
    if (!hwnd_) fail_system("Creating the window");
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Updater::window_proc));
    if (dialogs_) dialogs_->set_owner(hwnd_);
    dpi_ = GetDpiForWindow(hwnd_);
    if (dpi_ == 0) dpi_ = 96;

    _set_icon();
    _make_fonts();
    _build();
    drawn_ = shown();  // what _build drew; the lines are counted apart
    drawn_.lines.clear();
    _layout();

    // The opening lines, then the demo state or the check job; the first drain shows it all
    // before the window is first shown, and the timer drains every 80 ms from here on.
    model_.open();
    _pump();
    SetTimer(hwnd_, TIMER_PUMP, PUMP_MS, nullptr);
}

Updater::~Updater() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);  // no message reaches this object any more
        DestroyWindow(hwnd_);
    }
    if (icon_big_) DestroyIcon(icon_big_);
    if (icon_small_) DestroyIcon(icon_small_);
}

LRESULT CALLBACK Updater::window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Updater*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, w, l);
    LRESULT result = 0;
    bool handled = false;
    guarded([&] {
        result = self->handle(message, w, l);
        handled = true;
    });
    return handled ? result : DefWindowProcW(hwnd, message, w, l);
}

LRESULT Updater::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(w) == BN_CLICKED) on_command(LOWORD(w));
            return 0;
        case WM_TIMER:
            if (w == TIMER_PUMP) _pump();
            if (w == TIMER_WATCH) _watch();
            return 0;
        case WM_CTLCOLORSTATIC: {
            const auto found = colours_.find(reinterpret_cast<HWND>(l));
            if (found == colours_.end()) break;
            HDC dc = reinterpret_cast<HDC>(w);
            SetTextColor(dc, found->second.fg);
            SetBkColor(dc, found->second.bg);
            return reinterpret_cast<LRESULT>(found->second.bg == colour(CARD) ? card_brush_.get()
                                                                              : bg_brush_.get());
        }
        case WM_ERASEBKGND: {
            RECT all;
            GetClientRect(hwnd_, &all);
            FillRect(reinterpret_cast<HDC>(w), &all, bg_brush_.get());
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd_, &paint);
            _paint(dc);
            EndPaint(hwnd_, &paint);
            return 0;
        }
        case WM_DPICHANGED: {
            // Another screen, or its scaling changed: fonts and distances follow, and the window
            // goes where the system proposes.
            dpi_ = HIWORD(w);
            _make_fonts();
            _build();
            const RECT* proposed = reinterpret_cast<const RECT*>(l);
            SetWindowPos(hwnd_, nullptr, proposed->left, proposed->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            _layout();
            return 0;
        }
        case WM_CLOSE: DestroyWindow(hwnd_); return 0;
        case WM_DESTROY:
            KillTimer(hwnd_, TIMER_PUMP);
            KillTimer(hwnd_, TIMER_WATCH);
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd_, message, w, l);
}

void Updater::on_command(int id) {
    switch (id) {
        case ID_PRIMARY: on_primary(); break;
        case ID_FILE: on_pick_file(); break;
        case ID_CLOSE: DestroyWindow(hwnd_); break;  // ends the program, a job or not
        case ID_COPY: on_copy(); break;
        case ID_SAVE: on_save(); break;
        default: break;
    }
}

void Updater::_set_icon() {
    // The first icon file that the system can read wins; a missing or unreadable one is passed
    // over, and the program's own icon stays when none is found.
    const ProgramDirs& dirs = model_.dirs();
    for (const auto& dir : {dirs.bundle, dirs.beside, dirs.root}) {
        const std::wstring path = (dir / "icon.ico").wstring();
        if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) continue;
        const auto load = [&](int metric) {
            const int side = GetSystemMetricsForDpi(metric, dpi_);
            return static_cast<HICON>(
                LoadImageW(nullptr, path.c_str(), IMAGE_ICON, side, side, LR_LOADFROMFILE));
        };
        HICON big = load(SM_CXICON);
        if (!big) continue;
        if (icon_big_) DestroyIcon(icon_big_);
        if (icon_small_) DestroyIcon(icon_small_);
        icon_big_ = big;
        icon_small_ = load(SM_CXSMICON);
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_big_));
        if (icon_small_)
            SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_small_));
        return;
    }
}

void Updater::_make_fonts() {
    // "Segoe UI Semibold" is its own family on Windows; the weight keeps a substitute strong.
    heading_font_ = make_font(L"Segoe UI Semibold", 15, FW_SEMIBOLD, dpi_);
    value_font_ = make_font(L"Segoe UI Semibold", 11, FW_SEMIBOLD, dpi_);
    steps_heading_font_ = make_font(L"Segoe UI Semibold", 10, FW_SEMIBOLD, dpi_);
    status_font_ = make_font(L"Segoe UI", 10, FW_NORMAL, dpi_);
    label_font_ = make_font(L"Segoe UI", 9, FW_NORMAL, dpi_);
    step_font_ = make_font(L"Segoe UI", 9, FW_NORMAL, dpi_);
    mono_font_ = make_font(L"Consolas", 9, FW_NORMAL, dpi_, true);
    button_font_ = system_font(dpi_);
}

HWND Updater::label(int id, const std::string& content, const char* fg, const char* bg, HFONT font,
                    DWORD style) {
    HWND control = GetDlgItem(hwnd_, id);
    if (!control) {
        // SS_NOPREFIX: an "&" in a text is shown as it is.
        control = CreateWindowExW(
            0, L"STATIC", control_text(content).c_str(), WS_CHILD | SS_NOPREFIX | style, 0, 0, 0, 0,
            hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
        if (!control) fail_system("Creating a text of the window");
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    colours_[control] = {colour(fg), colour(bg)};
    return control;
}

HWND Updater::button(int id, const std::string& content) {
    HWND control = GetDlgItem(hwnd_, id);
    if (!control) {
        control = CreateWindowExW(
            0, L"BUTTON", control_text(content).c_str(), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0,
            0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
        if (!control) fail_system("Creating a button of the window");
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(button_font_.get()), FALSE);
    return control;
}

// Creates the controls, or, called again after the DPI changed, gives them the new fonts. The
// pieces that start hidden are created hidden; _draw_pieces shows them.
void Updater::_build() {
    const bool first = heading == nullptr;
    heading = label(ID_HEADING, "ZEMRO Firmware Update", INK, BG, heading_font_.get());
    v_device = _row("On your unit", 0);
    v_server = _row("Latest release", 1);
    status = label(ID_STATUS, shown().status, INK, CARD, status_font_.get(), SS_LEFT);

    btn_file = button(ID_FILE, update::INSTALL_A_FILE);
    btn2 = button(ID_CLOSE, "Close");
    btn = button(ID_PRIMARY, shown().primary_label);

    toggle = label(ID_TOGGLE, model::toggle_text(false), MUTED, BG, label_font_.get(), SS_NOTIFY);

    steps_heading = label(ID_STEPS_HEADING, "Put the ZEMRO into upgrade mode", INK, CARD,
                          steps_heading_font_.get());
    step_labels.clear();
    int number = 0;
    for (const auto& step : update::UPGRADE_STEPS) {
        const std::string numbered = printf_text("%d.  %s", number + 1, step.c_str());
        step_labels.push_back(
            label(ID_STEP_1 + number, numbered, INK, CARD, step_font_.get(), SS_LEFT));
        ++number;
    }
    wtext = label(ID_WATCH_TEXT, model::watch_text(false), model::watch_text_colour(false), CARD,
                  label_font_.get());

    if (first) {
        bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD, 0, 0, 0, 0, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_BAR)), instance(),
                              nullptr);
        if (!bar) fail_system("Creating the progress bar");
        SendMessageW(bar, PBM_SETRANGE32, 0, 1000);
        SendMessageW(bar, PBM_SETPOS, 0, 0);

        // The Details log's view: read-only for the person, never wrapping a line (it scrolls
        // sideways with the caret instead, without a bar), a vertical scroll bar at all times.
        text = CreateWindowExW(0, L"EDIT", L"",
                               WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                   ES_AUTOHSCROLL | ES_NOHIDESEL | WS_TABSTOP,
                               0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_LOG)), instance(),
                               nullptr);
        if (!text) fail_system("Creating the log view");
        SendMessageW(text, EM_SETLIMITTEXT, 0, 0);  // no limit: lines are never removed
        ShowScrollBar(text, SB_VERT, TRUE);
    }
    colours_[text] = {colour(INK), colour(CARD)};  // a read-only edit asks as a static does
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(mono_font_.get()), FALSE);
    copy = button(ID_COPY, "Copy");
    save = button(ID_SAVE, "Save...");

    if (first) {
        SetWindowSubclass(toggle, toggle_proc, 1, reinterpret_cast<DWORD_PTR>(this));
        for (HWND always : {heading, device_label, server_label, v_device, v_server, status,
                            btn_file, btn2, btn, toggle})
            ShowWindow(always, SW_SHOWNA);
    }
}

HWND Updater::_row(const std::string& name, int row) {
    HWND& key = row == 0 ? device_label : server_label;
    key = label(row == 0 ? ID_DEVICE_LABEL : ID_SERVER_LABEL, name, MUTED, CARD, label_font_.get());
    const model::Shown& now = shown();
    return label(row == 0 ? ID_DEVICE : ID_SERVER, row == 0 ? now.device : now.server, INK, CARD,
                 value_font_.get());
}

void Updater::_show(const std::vector<HWND>& controls, bool on) {
    for (HWND control : controls) ShowWindow(control, on ? SW_SHOWNA : SW_HIDE);
}

void Updater::draw() {
    if (!hwnd_) return;
    const model::Shown& now = shown();
    bool relayout = false;
    const auto set_text = [&](HWND control, std::string& was, const std::string& is) {
        if (was == is) return;
        SetWindowTextW(control, control_text(was = is).c_str());
        relayout = true;  // a text of another length can change the window's size
    };
    set_text(v_device, drawn_.device, now.device);
    set_text(v_server, drawn_.server, now.server);
    set_text(btn, drawn_.primary_label, now.primary_label);
    if (now.busy != drawn_.busy) {
        drawn_.busy = now.busy;
        EnableWindow(btn, !now.busy);
        EnableWindow(btn_file, !now.busy);
    }
    if (now.bar_value != drawn_.bar_value)
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(drawn_.bar_value = now.bar_value), 0);
    _draw_watch_light();
    _draw_log();

    relayout = relayout || now.status != drawn_.status || now.placed != drawn_.placed ||
               now.expanded != drawn_.expanded;
    _draw_status();
    _draw_pieces();
    if (relayout) _layout();

    // The light polls every POLL_MS from its first poll, made when the model applied "watch".
    if (now.watching && !watch_timer_on_) {
        SetTimer(hwnd_, TIMER_WATCH, POLL_MS, nullptr);
        watch_timer_on_ = true;
    }
}

void Updater::_draw_status() {
    const model::Shown& now = shown();
    if (now.status != drawn_.status) SetWindowTextW(status, control_text(now.status).c_str());
    if (now.state != drawn_.state) InvalidateRect(hwnd_, &dot_, FALSE);
    drawn_.status = now.status;
    drawn_.state = now.state;
}

// The hidden pieces stand just above the Details toggle in the order the model placed them; the
// layout puts them there. The Details log is the last piece of all, below the bottom spacer.
void Updater::_draw_pieces() {
    const model::Shown& now = shown();
    if (now.placed != drawn_.placed) {
        const auto placed = [&](model::Piece piece) {
            return std::find(now.placed.begin(), now.placed.end(), piece) != now.placed.end();
        };
        std::vector<HWND> steps_controls = step_labels;
        steps_controls.push_back(steps_heading);
        steps_controls.push_back(wtext);
        _show(steps_controls, placed(model::Piece::steps));
        _show({bar}, placed(model::Piece::bar));  // kept whole: the bar keeps its value
        drawn_.placed = now.placed;
    }
    if (now.expanded != drawn_.expanded) {
        SetWindowTextW(toggle, control_text(model::toggle_text(now.expanded)).c_str());
        _show({text, copy, save}, now.expanded);
        drawn_.expanded = now.expanded;
    }
}

void Updater::_draw_watch_light() {
    const bool found = shown().watch_found;
    if (found == drawn_.watch_found) return;
    SetWindowTextW(wtext, control_text(model::watch_text(found)).c_str());
    colours_[wtext] = {colour(model::watch_text_colour(found)), colour(CARD)};
    InvalidateRect(wtext, nullptr, TRUE);
    InvalidateRect(hwnd_, &wdot_, FALSE);
    drawn_.watch_found = found;
}

// The lines logged since the last draw go in as one block, each ending in a line break, which
// keeps a burst of log messages from holding up the UI thread. The caret then stands at the
// start of the empty last line, so the view shows its end and the beginning of every line.
void Updater::_draw_log() {
    const std::vector<std::string>& lines = shown().lines;
    if (lines.size() == lines_drawn_) return;
    std::string block;
    for (std::size_t i = lines_drawn_; i < lines.size(); ++i) block += lines[i] + "\n";
    lines_drawn_ = lines.size();
    const int end = GetWindowTextLengthW(text);
    SendMessageW(text, EM_SETSEL, static_cast<WPARAM>(end), end);
    // Read-only holds the person back, not the program's own replacement of the selection.
    SendMessageW(text, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(control_text(block).c_str()));
    SendMessageW(text, EM_SCROLLCARET, 0, 0);
}

void Updater::_pump() {
    model_._pump();
    draw();
}

void Updater::_watch() {
    if (!model_._watch()) {
        KillTimer(hwnd_, TIMER_WATCH);
        watch_timer_on_ = false;
    }
    draw();
}

void Updater::start(model::Job job) {
    model_.start(std::move(job));
    draw();
}

void Updater::on_primary() {
    model_.on_primary();
    draw();
}

void Updater::on_pick_file() {
    model_.on_pick_file();
    draw();
}

void Updater::on_toggle() {
    model_.on_toggle();
    draw();
}

void Updater::on_copy() {
    // Unicode text with the system's line ends, as every Windows program pastes it.
    const std::wstring content = utf16_from_utf8(with_platform_line_ends(model_.on_copy()));
    const SIZE_T bytes = (content.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) fail_system("Reserving memory for the clipboard");
    std::memcpy(GlobalLock(memory), content.c_str(), bytes);
    GlobalUnlock(memory);
    // Another program may hold the clipboard for a moment.
    bool open = false;
    for (int attempt = 0; attempt < 20 && !(open = OpenClipboard(hwnd_)); ++attempt) Sleep(10);
    if (!open) {
        GlobalFree(memory);
        fail_system("Opening the clipboard");
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);  // else the system owns it
    CloseClipboard();
    draw();
}

void Updater::on_save() {
    model_.on_save();
    draw();
}

}  // namespace zemro::win32
