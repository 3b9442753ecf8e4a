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

#include <commctrl.h>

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
        setup.update_address = [] { return MANIFEST_URL; };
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
        {ID_TOGGLE, "\u25b8  Details"},
        {ID_STEPS_HEADING, "Put the ZEMRO into upgrade mode"},
        {ID_STEP_1, "1.  " + update::UPGRADE_STEPS.front()},
        {ID_WATCH_TEXT, "Waiting for the unit..."},
        {ID_COPY, "Copy"},
        {ID_SAVE, "Save..."},
    };
    for (const auto& [id, expected] : texts) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(text(id), expected);
    }
    // The system's own kinds of control, which screen readers know.
    const std::pair<int, const wchar_t*> kinds[] = {{ID_STATUS, L"Static"},
                                                    {ID_PRIMARY, L"Button"},
                                                    {ID_BAR, PROGRESS_CLASSW},
                                                    {ID_LOG, L"Edit"}};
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
        EXPECT_EQ(text(ID_TOGGLE), "\u25be  Details");
        EXPECT_TRUE(visible(ID_COPY) && visible(ID_SAVE));
        // No margin under Copy and Save...: they end the window.
        EXPECT_EQ(place(ID_COPY).bottom, client().cy);
        press_toggle();
        EXPECT_EQ(stack(), c.stack);
        EXPECT_EQ(text(ID_TOGGLE), "\u25b8  Details");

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
    EXPECT_LE(status.right - status.left, MulDiv(430, static_cast<int>(w->dpi()), 96));
    EXPECT_GE(status.bottom - status.top, 3 * one_line);
    EXPECT_GT(client().cy, before.cy);
    EXPECT_EQ(text(ID_STATUS).substr(text(ID_STATUS).size() - 19), "\nA line of its own.");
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
    EXPECT_EQ(text(ID_WATCH_TEXT), model::watch_text(true));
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

}  // namespace
}  // namespace zemro::win32::testing
