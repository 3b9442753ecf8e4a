// The window itself: creating it and its controls, what each message and click does, and
// bringing the controls in line with the model.
#include "updater.h"

#include "error_report.h"
#include "focus_mark.h"
#include "platform_text.h"
#include "text_helpers.h"
#include "win32_dialogs.h"
#include "window_layout.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <source_location>
#include <stdexcept>

namespace zemro::win32 {

using model::colour_of;
using model::ColourRole;
using model::Control;
using model::ControlState;
using model::FontRole;
using model::Kind;

namespace {

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

// Posted when a control lost the focus: once it has gone wherever it goes, the mark follows.
constexpr UINT WM_MARK_FOCUS = WM_APP + 1;

// A key as the window's description knows it.
model::Key key_of(const MSG& message) {
    switch (message.wParam) {
        case VK_SPACE: return model::Key::space;
        // The keypad's Enter is the same key, flagged as an extended one.
        case VK_RETURN:
            return message.lParam & (1 << 24) ? model::Key::keypad_enter : model::Key::enter;
        case VK_ESCAPE: return model::Key::escape;
        default: return model::Key::other;
    }
}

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

// The dialogs of the setup, or the system's own, which get the window as their owner once it
// exists.
UpdaterSetup with_dialogs(UpdaterSetup setup) {
    if (!setup.dialogs) setup.dialogs = std::make_shared<Win32Dialogs>();
    return setup;
}

using model::guarded;

// The Details toggle looks like a text and is a button to the keyboard and to screen readers (an
// owner-drawn push button, whose window text is the name they announce). It acts when the left
// button goes down, as a text toggle does, and a quick second press, which the system delivers
// as a double-click, is a press of its own.
LRESULT CALLBACK toggle_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                             DWORD_PTR data) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(hwnd);
            guarded([&] { reinterpret_cast<Updater*>(data)->on_toggle(); });
            return 0;
        case WM_LBUTTONUP: return 0;
        case WM_SETCURSOR: SetCursor(LoadCursorW(nullptr, IDC_HAND)); return TRUE;
        case WM_NCDESTROY: RemoveWindowSubclass(hwnd, toggle_proc, id); break;
        default: break;
    }
    return DefSubclassProc(hwnd, message, w, l);
}

// Puts `text` on the clipboard as Unicode text with the system's line ends, as every Windows
// program pastes it. Answers "" or why it could not.
std::string write_clipboard(HWND owner, const std::string& text) {
    const std::wstring content = utf16_from_utf8(with_platform_line_ends(text));
    const SIZE_T bytes = (content.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return "There is not enough memory for it.";
    std::memcpy(GlobalLock(memory), content.c_str(), bytes);
    GlobalUnlock(memory);
    // Another program may hold the clipboard for a moment.
    bool open = false;
    for (int attempt = 0; attempt < 5 && !(open = OpenClipboard(owner)); ++attempt) Sleep(10);
    if (!open) {
        GlobalFree(memory);
        return "Another program is using it. Try again in a moment.";
    }
    const bool written = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
    if (!written) GlobalFree(memory);  // else the system owns it
    CloseClipboard();
    return written ? "" : "Windows did not take the text.";
}

}  // namespace

Updater::Updater(model::WindowArgs args, UpdaterSetup setup)
    : FrontEnd(std::move(args), with_dialogs(std::move(setup))),
      dialogs_(std::dynamic_pointer_cast<Win32Dialogs>(model_.dialogs())),
      bg_brush_(CreateSolidBrush(colour(colour_of(ColourRole::bg)))),
      card_brush_(CreateSolidBrush(colour(colour_of(ColourRole::card)))) {
    register_class();
    // Not resizable by the person: no sizing border and no maximize box.
    hwnd_ = CreateWindowExW(
        WS_EX_CONTROLPARENT, WINDOW_CLASS, utf16_from_utf8(model::TITLE).c_str(),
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
    focus_mark_ = std::make_unique<FocusMark>(hwnd_);  // made last: above every control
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
        case WM_COMMAND: on_command(LOWORD(w), HIWORD(w)); return 0;
        case WM_TIMER:
            if (w == TIMER_PUMP) _pump();
            if (w == TIMER_WATCH) {
                KillTimer(hwnd_, TIMER_WATCH);  // one poll per request of the model
                _watch();
            }
            return 0;
        case WM_CTLCOLORSTATIC: {
            const auto found = colours_.find(reinterpret_cast<HWND>(l));
            if (found == colours_.end()) break;
            HDC dc = reinterpret_cast<HDC>(w);
            SetTextColor(dc, found->second.fg);
            SetBkColor(dc, found->second.bg);
            return reinterpret_cast<LRESULT>(found->second.bg == colour(colour_of(ColourRole::card))
                                                 ? card_brush_.get()
                                                 : bg_brush_.get());
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            if (item->hwndItem != toggle) break;
            _draw_toggle(*item);
            return TRUE;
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
        case WM_SETFOCUS:
            // The window was activated: the focus goes on to the control that should have it.
            if (HWND to = control(focus_now())) SetFocus(to);
            return 0;
        case WM_MARK_FOCUS: _mark_focus(); return 0;
        case WM_NEXTDLGCTL:
            // The dialog manager asks a window that is no dialog to move the focus: it moves along
            // the description's order. (lParam set: wParam is the control to focus.)
            if (LOWORD(l))
                SetFocus(reinterpret_cast<HWND>(w));
            else
                focus_next(w != 0);
            return 0;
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

void Updater::on_command(int id, int code) {
    if (code == BN_SETFOCUS || code == EN_SETFOCUS) {
        // The person's move (Tab, a click), unless a draw took the focus from a control.
        for (const model::ControlInfo& info : model::controls())
            if (id_of(info.id) == id && !drawing_) focus_seen(info.id);
        _mark_focus();
        return;
    }
    if (code == BN_KILLFOCUS || code == EN_KILLFOCUS) {
        PostMessageW(hwnd_, WM_MARK_FOCUS, 0, 0);
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
        case ID_PRIMARY: on_primary(); break;
        case ID_FILE: on_pick_file(); break;
        case ID_CLOSE: DestroyWindow(hwnd_); break;  // ends the program, a job or not
        case ID_COPY: on_copy(); break;
        case ID_SAVE: on_save(); break;
        case ID_TOGGLE: on_toggle(); break;  // Space on the focused toggle, as on any button
        default: break;
    }
}

bool Updater::key(const MSG& message) {
    const bool down = message.message == WM_KEYDOWN;
    const bool typed = message.message == WM_CHAR;
    if (!down && !typed) return false;
    const WPARAM k = message.wParam;
    // Esc closes nothing: a multi-line edit in a window with dialog keys would close its parent.
    if ((down && k == VK_ESCAPE) || (typed && k == 27)) return true;
    if (down && k == VK_TAB) {
        focus_next(GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    if (typed && k == '\t') return true;
    // Enter presses the focused button, as Space does; the toggle is pressed by both. A key
    // held down presses once.
    const auto at = std::find(controls_.begin(), controls_.end(), message.hwnd);
    if (at == controls_.end()) return false;
    const Kind kind = model::controls()[static_cast<std::size_t>(at - controls_.begin())].kind;
    if (kind != Kind::button && kind != Kind::toggle) return false;
    if (typed) return k == '\r' || (kind == Kind::toggle && k == ' ');
    const model::Key pressed = key_of(message);
    // The system's buttons take Space on their own, shown pressed until the key goes up.
    if (!model::presses(pressed) || (kind == Kind::button && pressed == model::Key::space))
        return false;
    const bool held = (message.lParam & (1 << 30)) != 0;
    if (!held) on_command(GetDlgCtrlID(message.hwnd), BN_CLICKED);
    return true;
}

void Updater::focus_next(bool back) {
    const HWND focused = GetFocus();
    Control from = Control::heading;  // outside the walk: Tab starts at its first control
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i] == focused) from = model::controls()[i].id;
    SetFocus(control(model::next_in_tab_order(shown(), from, back)));
}

void Updater::process(MSG& message) {
    const bool ours = hwnd_ && (message.hwnd == hwnd_ || IsChild(hwnd_, message.hwnd));
    if (ours && key(message)) return;
    if (ours && IsDialogMessageW(hwnd_, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void Updater::_set_icon() {
    // The program's own icon stays when no file can be read.
    for (const auto& file : icon_files()) {
        const std::wstring path = file.wstring();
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
    for (int role = 0; role < static_cast<int>(fonts_.size()); ++role) {
        const auto which = static_cast<FontRole>(role);
        if (which == FontRole::button) {
            fonts_[role] = system_font(dpi_);  // the native look of the system's buttons
            continue;
        }
        const model::layout::FontFace info = model::layout::font_of(which);
        // "Segoe UI Semibold" is its own family on Windows; the weight keeps a substitute strong.
        fonts_[role] = make_font(utf16_from_utf8(info.family).c_str(), info.points,
                                 info.strong ? FW_SEMIBOLD : FW_NORMAL, dpi_, info.fixed_pitch);
    }
}

HFONT Updater::font(FontRole role) const { return fonts_[static_cast<std::size_t>(role)].get(); }

HWND Updater::control(Control id) const {
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (model::controls()[i].id == id) return controls_[i];
    return nullptr;
}

// One control of the description, created hidden; `_apply` gives it its text and state.
HWND Updater::create(const model::ControlInfo& info) {
    // WS_CLIPSIBLINGS: a control never paints over the focus mark above it.
    const auto make = [&](const wchar_t* kind, DWORD style, const char* what) {
        HWND made = CreateWindowExW(0, kind, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                                    hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(info.id)),
                                    instance(), nullptr);
        if (!made) fail_system(what);
        return made;
    };
    switch (info.kind) {
        // BS_NOTIFY: a button tells when it gets and loses the focus.
        case Kind::button:
            return make(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, "Creating a button");
        case Kind::toggle: {
            HWND made = make(L"BUTTON", WS_TABSTOP | BS_OWNERDRAW | BS_NOTIFY,
                             "Creating the Details toggle");
            SetWindowSubclass(made, toggle_proc, 1, reinterpret_cast<DWORD_PTR>(this));
            return made;
        }
        case Kind::progress: {
            HWND made = make(PROGRESS_CLASSW, 0, "Creating the progress bar");
            SendMessageW(made, PBM_SETRANGE32, 0, model::layout::BAR_SCALE);
            return made;
        }
        case Kind::log: {
            // Read-only for the person, never wrapping a line (it scrolls sideways with the caret
            // instead, without a bar), a vertical scroll bar at all times.
            HWND made = make(L"EDIT",
                             WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                 ES_AUTOHSCROLL | ES_NOHIDESEL | WS_TABSTOP,
                             "Creating the log view");
            SendMessageW(made, EM_SETLIMITTEXT, 0, 0);  // no limit: lines are never removed
            ShowScrollBar(made, SB_VERT, TRUE);
            return made;
        }
        case Kind::text: break;
    }
    if (info.id == Control::status) {
        // A read-only edit without a frame: it wraps like a static text and can scroll when the
        // window caps its height to fit the screen.
        HWND made = make(L"EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL, "Creating the status");
        ShowScrollBar(made, SB_VERT, FALSE);
        return made;
    }
    // SS_NOPREFIX: an "&" in a text is shown as it is.
    return make(L"STATIC", SS_NOPREFIX | SS_LEFT, "Creating a text of the window");
}

// Creates the controls of the description, or, called again after the DPI changed, gives them
// the new fonts and draws them again in the state last drawn.
void Updater::_build() {
    const bool first = controls_.empty();
    if (first) {
        for (const model::ControlInfo& info : model::controls()) controls_.push_back(create(info));
        heading = control(Control::heading);
        device_label = control(Control::device_label);
        server_label = control(Control::server_label);
        v_device = control(Control::device);
        v_server = control(Control::server);
        status = control(Control::status);
        btn_file = control(Control::file);
        btn2 = control(Control::close);
        btn = control(Control::primary);
        toggle = control(Control::toggle);
        steps_heading = control(Control::steps_heading);
        step_labels.clear();
        for (int i = 0; i < 6; ++i)
            step_labels.push_back(control(static_cast<Control>(id_of(Control::step_1) + i)));
        wtext = control(Control::watch_text);
        bar = control(Control::bar);
        text = control(Control::log);
        copy = control(Control::copy);
        save = control(Control::save);
    }
    for (std::size_t i = 0; i < controls_.size(); ++i)
        SendMessageW(controls_[i], WM_SETFONT,
                     reinterpret_cast<WPARAM>(font(model::controls()[i].font)), FALSE);
    // A new font gives an edit control margins of its own; the status line has none, so that its
    // text wraps exactly where it was measured, as a static text's would.
    SendMessageW(status, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    // Every control again, in the new fonts.
    forget_applied();
    _apply();
}

// The controls in line with the description: each operation only where something differs.
bool Updater::_apply() {
    std::vector<ControlState> now;
    bool resized = false;
    for (const model::ControlChange& c : changes(now)) {
        const model::ControlInfo& info = model::controls()[c.index];
        HWND control = controls_[c.index];
        const ControlState& is = now[c.index];
        // The toggle draws its text itself; its window text is the name a screen reader says.
        const bool toggle_drawn = info.kind == Kind::toggle;
        if (toggle_drawn ? c.name : c.text)
            SetWindowTextW(control,
                           control_text(toggle_drawn ? is.accessible_name : is.text).c_str());
        if (c.text) {
            if (toggle_drawn) InvalidateRect(control, nullptr, TRUE);
            if (info.id == Control::status && !first_apply_) _announce_status();
            resized = true;  // a text of another length can change the window's size
        }
        if (c.enabled) EnableWindow(control, is.enabled);
        if (c.visible) {
            ShowWindow(control, is.visible ? SW_SHOWNA : SW_HIDE);
            resized = true;
        }
        if (c.colours) {
            colours_[control] = {colour(colour_of(is.fg)), colour(colour_of(is.bg))};
            InvalidateRect(control, nullptr, TRUE);
        }
    }
    first_apply_ = false;
    return resized;
}

// A screen reader learns that the status line changed; it reads the new text as the control's
// name.
void Updater::_announce_status() {
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, status, OBJID_CLIENT, CHILDID_SELF);
    constexpr DWORD LIVE_REGION_CHANGED = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
    NotifyWinEvent(LIVE_REGION_CHANGED, status, OBJID_CLIENT, CHILDID_SELF);
}

// The toggle as the text it stands for: its description's text in its colour, with the
// system's focus rectangle around it while it has the keyboard's focus.
void Updater::_draw_toggle(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, bg_brush_.get());
    const ControlState state = model::describe(shown(), Control::toggle);
    const HGDIOBJ previous = SelectObject(dc, font(FontRole::label));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour(colour_of(state.fg)));
    const std::wstring words = control_text(state.text);
    DrawTextW(dc, words.c_str(), static_cast<int>(words.size()), &r,
              DT_LEFT | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, previous);
}

// The focus mark at the control that has the focus, if Tab reaches it; a text of the window's
// own that a click focused has none. While the focus is in another program's window the mark
// stays where it was, at the control that gets the focus back.
void Updater::_mark_focus() {
    if (!focus_mark_) return;
    HWND focused = GetFocus();
    const auto at = std::find(controls_.begin(), controls_.end(), focused);
    if (at == controls_.end()) {
        if (focused && IsChild(hwnd_, focused)) focus_mark_->hide();
        return;
    }
    const model::ControlInfo& info =
        model::controls()[static_cast<std::size_t>(at - controls_.begin())];
    if (info.tab_order == 0 || !IsWindowVisible(focused)) {
        focus_mark_->hide();
        return;
    }
    RECT frame = info.kind == Kind::log ? log_box_ : RECT{};
    if (info.kind != Kind::log) {
        GetWindowRect(focused, &frame);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&frame), 2);
    }
    const model::layout::FocusRing ring = model::layout::focus_ring(info.kind);
    const int out = scaled(ring.outset, dpi_);
    InflateRect(&frame, out, out);
    focus_mark_->frame(frame, std::max(1, scaled(ring.width, dpi_)));
}

void Updater::draw() {
    if (!hwnd_) return;
    // The system takes the focus from a control that a draw disables; the model then says where
    // it goes, not the person.
    struct Drawing {
        bool& on;
        explicit Drawing(bool& flag) : on(flag) { on = true; }
        ~Drawing() { on = false; }
    } drawing(drawing_);
    const model::Shown& now = shown();
    bool relayout = _apply();
    if (now.bar_value != drawn_.bar_value)
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(drawn_.bar_value = now.bar_value), 0);
    _draw_log();
    // The two dots, which the window paints itself.
    if (now.state != drawn_.state) InvalidateRect(hwnd_, &dot_, FALSE);
    if (now.watch_found != drawn_.watch_found) InvalidateRect(hwnd_, &wdot_, FALSE);
    relayout = relayout || now.placed != drawn_.placed;
    drawn_.state = now.state;
    drawn_.watch_found = now.watch_found;
    drawn_.placed = now.placed;
    if (relayout) _layout();
    // Only the active window moves the focus; another gets it on activation (WM_SETFOCUS).
    if (GetActiveWindow() == hwnd_)
        if (const auto to = focus_change()) SetFocus(control(*to));
    _mark_focus();
    _arm_watch_timer();
}

// The watch light's next poll, when the model asked for one since the timer was last armed.
void Updater::_arm_watch_timer() {
    const model::TimerRequest request = next_watch_timer();
    if (request.kind == model::TimerRequest::stop) KillTimer(hwnd_, TIMER_WATCH);
    if (request.kind == model::TimerRequest::start)
        SetTimer(hwnd_, TIMER_WATCH,
                 static_cast<UINT>(std::max(request.delay_ms, USER_TIMER_MINIMUM)), nullptr);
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

std::string Updater::put_on_clipboard(const std::string& content) {
    return write_clipboard(hwnd_, content);
}

}  // namespace zemro::win32
