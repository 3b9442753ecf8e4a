// The Win32 window's drawing: what each control shows, where the hidden pieces stand, what is
// enabled, the log view, the clipboard and the dots, on the window model's bench (a fake unit,
// update server and clock, jobs that run inside `start`). What each message and click decides is
// tested on the model itself; here only that the window shows it.
#include "model_fixture.h"
#include "win32_fixture.h"

#include "colours.h"
#include "flow_texts.h"
#include "platform_text.h"
#include "upgrade_steps.h"
#include "window_layout.h"

#include <commctrl.h>

#include <algorithm>
#include <thread>

namespace zemro::win32::testing {
namespace {

using model::Piece;
using model::testing::Bench;
using model::testing::BenchBootloader;
using model::testing::BenchUnit;
using model::testing::FakeDialogs;
using model::testing::firmware_image;
using model::testing::MANIFEST_URL;
using update::State;
using update::testing::FakeClock;
using update::testing::FakeFetch;
namespace msg = update::msg;

const std::string EM_DASH = "\u2014";

class WindowTest : public Win32WindowTest {
protected:
    void SetUp() override { open({}); }

    void open(model::WindowArgs args, bool first_job = false) {
        UpdaterSetup setup;
        setup.unit = std::make_shared<BenchUnit>(bench);
        setup.bootloader = std::make_shared<BenchBootloader>(bench);
        setup.fetch = [f = fetch](const std::string& url) { return (*f)(url); };
        setup.clock = clock;
        setup.update_address = [](const auto&) { return MANIFEST_URL; };
        setup.dialogs = dialogs;
        setup.queue = q;
        setup.start_job = [this](std::shared_ptr<model::MessageQueue> queue, model::Job job) {
            if (hold_jobs)
                held.push_back([queue, job] { model::run_job(*queue, job); });
            else
                model::run_job(*queue, job);
        };
        setup.first_job = first_job;
        make(std::move(args), std::move(setup));
    }

    void apply(const update::Message& message) {
        q->push(message);
        SendMessageW(window(), WM_TIMER, TIMER_PUMP, 0);  // the pump's next tick
    }

    // The pieces below the button row that are shown, top to bottom, by their first control.
    std::vector<std::string> stack() const {
        std::vector<std::pair<LONG, std::string>> shown;
        const std::pair<int, const char*> pieces[] = {
            {ID_STEPS_HEADING, "steps"}, {ID_BAR, "bar"}, {ID_TOGGLE, "toggle"}, {ID_LOG, "log"}};
        for (const auto& [id, name] : pieces)
            if (visible(id)) shown.emplace_back(place(id).top, name);
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> names;
        for (const auto& [top, name] : shown) names.push_back(name);
        return names;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Bench bench{*clock};
    std::shared_ptr<FakeFetch> fetch = std::make_shared<FakeFetch>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<model::MessageQueue> q = std::make_shared<model::MessageQueue>();
    bool hold_jobs = false;
    std::vector<std::function<void()>> held;
};

TEST_F(WindowTest, OpensWithTheTextsOfTheStartInRealControls) {
    wchar_t title[64];
    GetWindowTextW(window(), title, 64);
    EXPECT_EQ(utf8_from_utf16(title), "ZEMRO Firmware Update");
    const std::pair<int, std::string> texts[] = {
        {ID_HEADING, "ZEMRO Firmware Update"},
        {ID_DEVICE_LABEL, "On your unit"},
        {ID_DEVICE, EM_DASH},
        {ID_SERVER_LABEL, "Latest release"},
        {ID_SERVER, EM_DASH},
        {ID_STATUS, "Checking..."},
        {ID_FILE, "Install a firmware file..."},
        {ID_CLOSE, "Close"},
        {ID_PRIMARY, "Check again"},
        {ID_TOGGLE, "Show details"},  // the name a screen reader says; it draws "▸  Details"
        {ID_STEPS_HEADING, "Put the ZEMRO into upgrade mode"},
        {ID_STEP_1, "1.  Unplug the USB cable."},
        {ID_WATCH_TEXT, "Waiting for the unit..."},
        {ID_COPY, "Copy"},
        {ID_SAVE, "Save..."},
    };
    for (const auto& [id, expected] : texts) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(text(id), expected);
    }
    // The system's own kinds of control, which screen readers know.
    const std::pair<int, const wchar_t*> kinds[] = {
        {ID_STATUS, L"Edit"},   {ID_HEADING, L"Static"},   {ID_PRIMARY, L"Button"},
        {ID_TOGGLE, L"Button"}, {ID_BAR, PROGRESS_CLASSW}, {ID_LOG, L"Edit"}};
    for (const auto& [id, kind] : kinds) {
        wchar_t name[64];
        GetClassNameW(control(id), name, 64);
        EXPECT_EQ(_wcsicmp(name, kind), 0) << utf8_from_utf16(name);
    }
    // Sized to its content, not by the person: no sizing border, no maximize box.
    const auto style = GetWindowLongPtrW(window(), GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_EQ(stack(), (std::vector<std::string>{"toggle"}));
    // The log holds the two opening lines, each ending in a line break.
    EXPECT_EQ(text(ID_LOG), "ZEMRO Firmware Update\nupdate address: " + MANIFEST_URL + "\n");
}

// The steps panel and the bar stand below the button row and above the Details toggle, in the
// order they were shown; the Details log is last of all. The window grows and shrinks with them.
TEST_F(WindowTest, HiddenPiecesStandInTheOrderTheyWereShown) {
    struct Case {
        const char* name;
        std::vector<update::Message> messages;
        std::vector<std::string> stack;
    };
    const Case cases[] = {
        {"steps", {msg::Steps{true}}, {"steps", "toggle"}},
        {"bar", {msg::Bar{true}}, {"bar", "toggle"}},
        {"steps, then bar", {msg::Steps{true}, msg::Bar{true}}, {"steps", "bar", "toggle"}},
        {"bar, then steps", {msg::Bar{true}, msg::Steps{true}}, {"bar", "steps", "toggle"}},
        {"shown and hidden again", {msg::Bar{true}, msg::Bar{false}}, {"toggle"}},
    };
    const SIZE bare = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& m : c.messages) apply(m);
        EXPECT_EQ(stack(), c.stack);
        EXPECT_GT(place(ID_HEADING).top, 0);
        for (int id : {ID_STEPS_HEADING, ID_BAR}) {
            if (visible(id)) {
                EXPECT_GT(place(id).top, place(ID_PRIMARY).bottom);
            }
        }
        EXPECT_EQ(client().cy > bare.cy, c.stack.size() > 1) << "the window follows its pieces";

        press_toggle();
        std::vector<std::string> with_log = c.stack;
        with_log.push_back("log");
        EXPECT_EQ(stack(), with_log);
        EXPECT_EQ(text(ID_TOGGLE), "Hide details");
        EXPECT_TRUE(visible(ID_COPY) && visible(ID_SAVE));
        // No margin under Copy and Save...: they end the window.
        EXPECT_EQ(place(ID_COPY).bottom, client().cy);
        press_toggle();
        EXPECT_EQ(stack(), c.stack);
        EXPECT_EQ(text(ID_TOGGLE), "Show details");

        apply(msg::Steps{false});
        apply(msg::Bar{false});
        EXPECT_EQ(client().cy, bare.cy);
    }
}

TEST_F(WindowTest, ButtonsAreDisabledWhileAJobRunsAndClicksOnThemDoNothing) {
    hold_jobs = true;
    click(ID_PRIMARY);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_FALSE(enabled(ID_PRIMARY));
    EXPECT_FALSE(enabled(ID_FILE));
    EXPECT_TRUE(enabled(ID_CLOSE));
    click(ID_PRIMARY);
    EXPECT_EQ(held.size(), 1u) << "a click on a disabled button started a job";
    held.front()();
    apply(msg::Status{"Still here.", State::idle});
    EXPECT_TRUE(enabled(ID_PRIMARY));
    EXPECT_TRUE(enabled(ID_FILE));
}

TEST_F(WindowTest, TheCheckShowsTheOfferInItsControls) {
    const auto image = firmware_image("1.1.17");
    fetch->bodies = {
        {MANIFEST_URL,
         update::json{{"firmware", {{"version", "1.1.17"}, {"url", model::testing::IMAGE_URL}}}}
             .dump()},
        {model::testing::IMAGE_URL, std::string(image.begin(), image.end())}};
    click(ID_PRIMARY);
    SendMessageW(window(), WM_TIMER, TIMER_PUMP, 0);
    EXPECT_EQ(text(ID_DEVICE), "1.1.16");
    EXPECT_EQ(text(ID_SERVER), "1.1.17");
    EXPECT_EQ(text(ID_STATUS), "Firmware 1.1.17 is available. Your unit is on 1.1.16.");
    EXPECT_EQ(text(ID_PRIMARY), "Update firmware");
}

// The log view never wraps: a long line stays one line, read from its beginning, and the view
// keeps its end in sight as lines arrive.
TEST_F(WindowTest, TheLogViewKeepsLinesWholeAndItsEndInView) {
    press_toggle();
    const std::string long_line = "a long line " + std::string(300, 'x');
    apply(msg::Log{long_line});
    for (int i = 0; i < 40; ++i) apply(msg::Log{"line " + std::to_string(i)});
    const LRESULT lines = SendMessageW(control(ID_LOG), EM_GETLINECOUNT, 0, 0);
    EXPECT_EQ(lines, 2 + 1 + 40 + 1) << "a line was wrapped";  // the last one is empty
    EXPECT_GT(SendMessageW(control(ID_LOG), EM_GETFIRSTVISIBLELINE, 0, 0), 20);
    const LRESULT start = SendMessageW(control(ID_LOG), EM_LINEINDEX, 2, 0);
    const LRESULT at = SendMessageW(control(ID_LOG), EM_POSFROMCHAR, static_cast<WPARAM>(start), 0);
    EXPECT_GE(static_cast<short>(LOWORD(at)), 0) << "the view was scrolled sideways";
    EXPECT_EQ(GetWindowLongPtrW(control(ID_LOG), GWL_STYLE) & WS_HSCROLL, 0);
    // The person cannot type into it.
    SendMessageW(control(ID_LOG), WM_CHAR, 'z', 0);
    EXPECT_EQ(text(ID_LOG).find("z\n"), std::string::npos);
}

// A failure opens the log after its lines came in while it was closed; the last of them is longer
// than the view. The view shows the end of the log with every line from its beginning: the last
// line's first character stands at the left of the text's area, and that line is in sight.
TEST_F(WindowTest, AfterAFailureTheLogShowsItsLastLinesFromTheirBeginning) {
    for (int i = 0; i < 30; ++i) q->push(msg::Log{"  step " + std::to_string(i)});
    q->push(msg::Log{"into upgrade mode with the six steps above and run this again. " +
                     std::string(120, '.')});
    q->push(msg::Fail{"The unit left the bus during the write."});
    SendMessageW(window(), WM_TIMER, TIMER_PUMP, 0);
    ASSERT_TRUE(w->shown().expanded);
    HWND log = control(ID_LOG);
    RECT area;
    SendMessageW(log, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    const LRESULT last = SendMessageW(log, EM_GETLINECOUNT, 0, 0) - 2;  // then the empty line
    const LRESULT at = SendMessageW(
        log, EM_POSFROMCHAR, static_cast<WPARAM>(SendMessageW(log, EM_LINEINDEX, last, 0)), 0);
    EXPECT_EQ(static_cast<short>(LOWORD(at)), area.left) << "the view was scrolled sideways";
    const LRESULT first = SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, last);
    EXPECT_GE(static_cast<short>(HIWORD(at)), area.top);
    EXPECT_LT(static_cast<short>(HIWORD(at)), area.bottom) << "the last line is out of sight";
}

TEST_F(WindowTest, CopyPutsUnicodeTextWithCrLfOnTheClipboard) {
    apply(msg::Log{"\u00e9t\u00e9 \u2014 last"});
    press_toggle();
    click(ID_COPY);
    ASSERT_TRUE(OpenClipboard(window()));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    const std::wstring copied(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(utf8_from_utf16(copied), "ZEMRO Firmware Update\r\nupdate address: " + MANIFEST_URL +
                                           "\r\n\u00e9t\u00e9 \u2014 last");
    EXPECT_EQ(text(ID_STATUS), "The log is on the clipboard.");
}

// A long status wraps at 430 pixels (at 96 dots per inch), and its line breaks start new lines.
TEST_F(WindowTest, TheStatusLineWrapsAndTheWindowFollowsIt) {
    const SIZE before = client();
    const LONG one_line = place(ID_STATUS).bottom - place(ID_STATUS).top;
    apply(msg::Status{std::string(12, ' ') + "This is a status text long enough to wrap more than "
                                             "once in the window, so that it takes several lines "
                                             "and makes the window taller.\nA line of its own.",
                      State::bad});
    const RECT status = place(ID_STATUS);
    ASSERT_EQ(w->dpi(), 96u);
    EXPECT_LE(status.right - status.left, 430);
    EXPECT_GE(status.bottom - status.top, 3 * one_line);
    EXPECT_GT(client().cy, before.cy);
    EXPECT_EQ(text(ID_STATUS).substr(text(ID_STATUS).size() - 19), "\nA line of its own.");
}

// A status that grows from a short one stands on the lines it was measured for, with no scroll
// bar: the edit control that shows it wraps a new text at its old place first.
TEST_F(WindowTest, AStatusThatGrowsIsShownWholeWithoutAScrollBar) {
    for (const char* text : {"Checking.", "Writing firmware. Do not disconnect anything.",
                             "Not connected.", "The unit never appeared in upgrade mode."}) {
        SCOPED_TRACE(text);
        apply(msg::Status{text, State::busy});
        HWND status = control(ID_STATUS);
        RECT outside, inside;
        GetWindowRect(status, &outside);
        GetClientRect(status, &inside);
        EXPECT_EQ(inside.right, outside.right - outside.left) << "a scroll bar stands beside it";
        EXPECT_EQ(SendMessageW(status, EM_GETLINECOUNT, 0, 0), 1);
    }
}

// The two dots are painted by the window in the colours of their states.
TEST_F(WindowTest, TheDotsShowTheirStates) {
    const RECT status = place(ID_STATUS);
    const LONG middle = (status.top + status.bottom) / 2;
    const POINT dot{place(ID_DEVICE_LABEL).left, middle - 6};
    const struct {
        State state;
        const char* colour;
    } cases[] = {{State::idle, "#b6bcc6"},
                 {State::busy, "#d79a2b"},
                 {State::ok, "#2e9451"},
                 {State::bad, "#c0392b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        apply(msg::Status{"A state.", c.state});
        EXPECT_EQ(pixel(dot), colour(c.colour));
    }
    apply(msg::Steps{true});
    apply(msg::Watch{true});
    const RECT wtext = place(ID_WATCH_TEXT);
    const POINT wdot{wtext.left - 8 - 12, (wtext.top + wtext.bottom) / 2 - 6};
    EXPECT_EQ(pixel(wdot), colour("#d79a2b"));
    bench.upgrade_mode();
    w->_watch();
    EXPECT_EQ(pixel(wdot), colour("#2e9451"));
    EXPECT_EQ(text(ID_WATCH_TEXT), "Unit found in upgrade mode.");
}

TEST_F(WindowTest, EveryDemoStateDrawsItsLook) {
    struct Case {
        const char* name;
        std::string device, server, primary;
        std::vector<std::string> stack;
    };
    const Case cases[] = {
        {"up-to-date", "1.1.16", "1.1.16", "Check again", {"toggle"}},
        {"available", "1.1.16", "1.1.17", "Update firmware", {"toggle"}},
        {"upgrade", "1.1.16", "1.1.17", "Check again", {"steps", "toggle"}},
        {"writing", "1.1.16", "1.1.17", "Check again", {"bar", "toggle"}},
        {"done", "1.1.17", "1.1.17", "Check again", {"toggle"}},
        {"error", "1.1.16", "1.1.17", "Check again", {"toggle", "log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({.demo = c.name});
        EXPECT_EQ(text(ID_DEVICE), c.device);
        EXPECT_EQ(text(ID_SERVER), c.server);
        EXPECT_EQ(text(ID_STATUS), w->shown().status);
        EXPECT_EQ(text(ID_PRIMARY), c.primary);
        EXPECT_EQ(stack(), c.stack);
        EXPECT_TRUE(enabled(ID_PRIMARY));
    }
}

// A 1024 x 600 work area (a taskbar under a small screen): a failed open with its long recovery
// text, the steps, the bar and Details open. The log gives up lines, then the status line
// scrolls, and the whole window, its last buttons included, stays inside. Wine keeps the work
// area of its display, so this runs in a Wine desktop of 1024 x 600 of its own
// (window.small_screen); on the big display it is skipped.
TEST_F(WindowTest, OnASmallScreenTheWindowStaysInsideTheWorkArea) {
    RECT saved{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved, 0));
    RECT small{0, 0, 1024, 600};
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &small, 0));
    struct Restore {
        RECT r;
        ~Restore() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &r, 0); }
    } restore{saved};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window(), MONITOR_DEFAULTTONEAREST), &monitor);
    if (monitor.rcWork.bottom != 600) GTEST_SKIP() << "the system kept its work area";

    const std::string recovery =
        "could not open the ISP device 0416:3F00: the device is busy or you lack permission. "
        "Close any other program that may be talking to the ZEMRO (the companion application, "
        "another updater window), unplug the USB cable and plug it in again, then press Check "
        "again. If this keeps happening, restart the computer with the ZEMRO unplugged and try "
        "once more; on Windows, run the updater once as administrator. Nothing was written, so "
        "the unit still runs the firmware it had before.";
    SetWindowPos(window(), nullptr, 40, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    apply(msg::Steps{true});
    apply(msg::Progress{100});
    apply(msg::Fail{recovery});
    ASSERT_TRUE(visible(ID_LOG) && visible(ID_BAR) && visible(ID_STEPS_HEADING));

    RECT outer;
    GetWindowRect(window(), &outer);
    EXPECT_GE(outer.top, 0);
    EXPECT_LE(outer.bottom, 600) << "the window runs off the work area";
    for (int id : {ID_TOGGLE, ID_COPY, ID_SAVE, ID_PRIMARY})
        EXPECT_LE(place(id).bottom, client().cy) << id;
    // The status line scrolls to show the rest of its text.
    EXPECT_TRUE(GetWindowLongPtrW(control(ID_STATUS), GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(control(ID_STATUS), SB_VERT, &scroll));
    EXPECT_GT(scroll.nMax, static_cast<int>(scroll.nPage) - 1);
    EXPECT_EQ(text(ID_STATUS), recovery);

    // A short status again: the window as it was, with nothing to scroll.
    apply(msg::Status{"Ok.", State::ok});
    GetWindowRect(window(), &outer);
    EXPECT_LE(outer.bottom, 600);
    EXPECT_FALSE(GetWindowLongPtrW(control(ID_STATUS), GWL_STYLE) & WS_VSCROLL);
}

// Copy says so in green only when the clipboard holds the log; while another program holds the
// clipboard it says why in red.
TEST_F(WindowTest, CopyWhileAnotherProgramHoldsTheClipboardSaysSoInRed) {
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        const bool open = OpenClipboard(nullptr);
        SetEvent(holding);
        WaitForSingleObject(done, 20000);
        if (open) CloseClipboard();
    });
    ASSERT_EQ(WaitForSingleObject(holding, 20000), WAIT_OBJECT_0) << "the other thread never ran";
    press_toggle();  // Copy is under the Details log
    click(ID_COPY);
    SetEvent(done);
    other.join();
    CloseHandle(holding);
    CloseHandle(done);
    EXPECT_EQ(text(ID_STATUS),
              "Could not put the log on the clipboard: Another program is using it. Try again in "
              "a moment.");
    EXPECT_EQ(w->shown().state, State::bad);

    click(ID_COPY);
    EXPECT_EQ(text(ID_STATUS), "The log is on the clipboard.");
    EXPECT_EQ(w->shown().state, State::ok);
}

// The colour a static control is drawn in, as the window tells it when asked.
COLORREF text_colour_of(HWND window, HWND control) {
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(control));
    const COLORREF c = GetTextColor(dc);
    DeleteDC(dc);
    return c;
}

// "Unit found in upgrade mode." is longer than the waiting text: the window lays out again, and
// a change of the screen's scaling keeps the found look.
TEST_F(WindowTest, TheFoundTextIsShownWholeAndKeepsItsColourAfterAScalingChange) {
    apply(msg::Steps{true});
    apply(msg::Found{});
    HWND found = control(ID_WATCH_TEXT);
    HDC dc = GetDC(found);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(found, WM_GETFONT, 0, 0)));
    SIZE needed{};
    const std::wstring words = L"Unit found in upgrade mode.";
    GetTextExtentPoint32W(dc, words.c_str(), static_cast<int>(words.size()), &needed);
    SelectObject(dc, previous);
    ReleaseDC(found, dc);
    const RECT at = place(ID_WATCH_TEXT);
    EXPECT_GE(at.right - at.left, needed.cx) << "the found text is clipped";
    EXPECT_EQ(text_colour_of(window(), found), RGB(0x1b, 0x1d, 0x21));

    RECT proposed;
    GetWindowRect(window(), &proposed);
    SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(text(ID_WATCH_TEXT), "Unit found in upgrade mode.");
    EXPECT_EQ(text_colour_of(window(), found), RGB(0x1b, 0x1d, 0x21))
        << "the found text went back to the waiting colour";
}

// Keys as a person presses them, through the window's own loop.
TEST_F(WindowTest, TabWalksTheButtonsAndTheToggleAndLeavesTheLog) {
    const auto tab = [&](bool back = false) {
        if (back) {
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            keys[VK_SHIFT] = 0x80;
            SetKeyboardState(keys);
        }
        press_key(GetFocus(), VK_TAB);
        if (back) {
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            keys[VK_SHIFT] = 0;
            SetKeyboardState(keys);
        }
        return GetDlgCtrlID(GetFocus());
    };
    SetFocus(control(ID_FILE));
    EXPECT_EQ(tab(), ID_CLOSE);
    EXPECT_EQ(tab(), ID_PRIMARY);
    EXPECT_EQ(tab(), ID_TOGGLE);
    EXPECT_EQ(tab(), ID_FILE) << "the walk wraps and passes over the closed log";

    press_toggle();
    SetFocus(control(ID_LOG));
    EXPECT_EQ(tab(), ID_COPY) << "Tab did not leave the log";
    EXPECT_EQ(tab(), ID_SAVE);
    EXPECT_EQ(tab(true), ID_COPY);
    EXPECT_EQ(tab(true), ID_LOG);
    EXPECT_EQ(tab(true), ID_TOGGLE);
}

TEST_F(WindowTest, SpaceAndEnterPressTheToggleAndEscInTheLogClosesNothing) {
    SetFocus(control(ID_TOGGLE));
    press_key(control(ID_TOGGLE), VK_SPACE);
    EXPECT_TRUE(w->shown().expanded);
    press_key(control(ID_TOGGLE), VK_RETURN);
    EXPECT_FALSE(w->shown().expanded);
    press_key(control(ID_TOGGLE), VK_RETURN);
    ASSERT_TRUE(w->shown().expanded);

    // Mid-job too: the window stays.
    hold_jobs = true;
    click(ID_PRIMARY);
    SetFocus(control(ID_LOG));
    press_key(control(ID_LOG), VK_ESCAPE);
    press_key(window(), VK_ESCAPE);
    ASSERT_TRUE(w->is_open()) << "Esc closed the window";
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_TRUE(w->shown().expanded);
    for (auto& job : held) job();
    apply(msg::Status{"Still here.", State::idle});
}

// Whether the window shows the focus mark around `frame` (in its client area): the middle of each
// side of the ring, across its whole width, in the window's ink.
bool marked(const WindowReader& window, RECT frame, model::Kind kind) {
    const model::layout::FocusRing ring = model::layout::focus_ring(kind);
    InflateRect(&frame, ring.outset, ring.outset);
    UpdateWindow(window.window());
    HDC dc = GetDC(window.window());
    const LONG mid_x = (frame.left + frame.right) / 2, mid_y = (frame.top + frame.bottom) / 2;
    bool all = true;
    for (int across = 0; across < ring.width; ++across)
        for (const POINT at :
             {POINT{frame.left + across, mid_y}, POINT{frame.right - 1 - across, mid_y},
              POINT{mid_x, frame.top + across}, POINT{mid_x, frame.bottom - 1 - across}})
            all = all && GetPixel(dc, at.x, at.y) == colour(model::INK);
    ReleaseDC(window.window(), dc);
    return all;
}

// The window opens with the focus on the primary button once the system activates it, marked. A
// job that disables the button lends the focus to the Details toggle until it ends.
TEST_F(WindowTest, TheFocusStartsOnThePrimaryButtonAndItsMarkFollowsIt) {
    using model::Kind;
    // Wholly on the screen, so that every pixel of it can be read back.
    SetWindowPos(window(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetForegroundWindow(window());
    ASSERT_TRUE(run_until([&] { return GetFocus() == control(ID_PRIMARY); }, 5000))
        << "the focus is on " << GetDlgCtrlID(GetFocus());
    EXPECT_TRUE(marked(*this, place(ID_PRIMARY), Kind::button));
    EXPECT_FALSE(marked(*this, place(ID_TOGGLE), Kind::toggle));

    hold_jobs = true;
    click(ID_PRIMARY);
    EXPECT_EQ(GetFocus(), control(ID_TOGGLE));
    EXPECT_TRUE(marked(*this, place(ID_TOGGLE), Kind::toggle));
    EXPECT_FALSE(marked(*this, place(ID_PRIMARY), Kind::button));
    for (auto& job : held) job();
    held.clear();
    ASSERT_TRUE(run_until([&] { return !w->shown().job_running; }));
    EXPECT_EQ(GetFocus(), control(ID_PRIMARY)) << "the focus did not come back";

    ASSERT_TRUE(w->shown().expanded) << "the check, with nothing published, opened the log";
    SetFocus(control(ID_LOG));
    run_until([] { return true; });
    RECT box = place(ID_LOG);
    InflateRect(&box, 1, 1);  // the log box's border
    EXPECT_TRUE(marked(*this, box, Kind::log)) << "the log shows no mark";
}

// Enter and the keypad's Enter press whichever button has the focus, through the window's own
// loop; a key held down presses once.
TEST_F(WindowTest, EnterAndKeypadEnterPressTheFocusedButton) {
    for (const bool keypad : {false, true}) {
        SCOPED_TRACE(keypad ? "keypad Enter" : "Enter");
        open({});
        SetForegroundWindow(window());
        dialogs->asked.clear();
        hold_jobs = true;
        const auto press = [&](int id) {
            SetFocus(control(id));
            press_key(control(id), VK_RETURN, keypad);
        };
        press(ID_TOGGLE);
        EXPECT_TRUE(w->shown().expanded);
        PostMessageW(control(ID_TOGGLE), WM_KEYDOWN, VK_RETURN, 1 << 30 | 1);  // held down
        press_key(control(ID_TOGGLE), VK_ESCAPE);
        EXPECT_TRUE(w->shown().expanded) << "a key held down pressed again";

        press(ID_COPY);
        EXPECT_EQ(text(ID_STATUS), "The log is on the clipboard.");
        press(ID_SAVE);
        press(ID_FILE);
        ASSERT_EQ(dialogs->asked.size(), 2u);
        EXPECT_EQ(dialogs->asked[0].rfind("save: ", 0), 0u) << dialogs->asked[0];
        EXPECT_EQ(dialogs->asked[1].rfind("open: ", 0), 0u) << dialogs->asked[1];

        press(ID_PRIMARY);
        EXPECT_TRUE(w->shown().job_running) << "the primary button started nothing";
        for (auto& job : held) job();
        held.clear();
        ASSERT_TRUE(run_until([&] { return !w->shown().job_running; }));

        press(ID_CLOSE);
        EXPECT_FALSE(w->is_open()) << "Close did not close the window";
    }
}

// A quick second press arrives as a double-click: it is a press of its own.
TEST_F(WindowTest, ADoubleClickOnTheToggleIsTwoPresses) {
    HWND toggle = control(ID_TOGGLE);
    SendMessageW(toggle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(toggle, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    SendMessageW(toggle, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(toggle, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_FALSE(w->shown().expanded);
    EXPECT_EQ(text(ID_TOGGLE), "Show details");
}

// A screen reader hears of every new status line.
std::vector<HWND> g_renamed;
void CALLBACK on_name_change(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG, DWORD, DWORD) {
    if (object == OBJID_CLIENT) g_renamed.push_back(hwnd);
}

TEST_F(WindowTest, ANewStatusIsAnnounced) {
    g_renamed.clear();
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, on_name_change,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    apply(msg::Status{"Unit found.", State::ok});
    run_until(
        [&] {
            return std::find(g_renamed.begin(), g_renamed.end(), control(ID_STATUS)) !=
                   g_renamed.end();
        },
        5000);
    UnhookWinEvent(hook);
    EXPECT_NE(std::find(g_renamed.begin(), g_renamed.end(), control(ID_STATUS)), g_renamed.end());
}

// After each layout, what is on the screen is what a fresh paint gives.
TEST_F(WindowTest, ALayoutLeavesNothingStale) {
    const std::vector<std::vector<update::Message>> steps = {
        {msg::Steps{true}},
        {msg::Progress{300}},
        {msg::Status{"Updated. Your ZEMRO is running firmware 1.1.17.", State::ok}},
        {msg::Steps{false}, msg::Bar{false}},
        {msg::Fail{"The write failed part-way. Nothing is lost: press Check again."}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        for (const auto& m : steps[i]) apply(m);
        EXPECT_EQ(stale_pixels(), 0u);
    }
}

}  // namespace
}  // namespace zemro::win32::testing
