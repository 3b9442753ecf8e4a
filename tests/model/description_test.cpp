// The window as one description: what each control shows in each situation, the keyboard's walk
// through them, what a screen reader is told, and how the window fits a screen.
#include "model_fixture.h"

#include "window_description.h"
#include "window_layout.h"

#include <functional>
#include <set>

namespace zemro::model::testing {
namespace {

using layout::Fit;
using layout::FitInput;

// Checks the rules that hold for the whole control table, with everything on show: ids and object
// names are unique, each control is visible, and fixed texts are not empty.
TEST(Description, EveryControlIsNamedOnceAndAnnouncedByName) {
    std::set<int> ids;
    std::set<std::string> names;
    Shown shown;
    // Details open and both pieces placed bring every control into view, which the visibility
    // check in the loop depends on.
    shown.expanded = true;
    shown.placed = {Piece::steps, Piece::bar};
    // The primary button takes its text from this field, so it needs a value to pass the check for
    // empty texts.
    shown.primary_label = "Check again";
    const std::vector<ControlState> states = describe(shown);
    // The loop pairs states[i] with controls()[i], so the two lists must have the same length and
    // order. An ASSERT stops the test before an index could run past the end.
    ASSERT_EQ(states.size(), controls().size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        const ControlInfo& info = controls()[i];
        SCOPED_TRACE(info.object_name);
        // insert() reports false in .second when the value is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(ids.insert(static_cast<int>(info.id)).second) << "an id twice";
        EXPECT_TRUE(names.insert(info.object_name).second) << "an object name twice";
        // IDOK is 1 and IDCANCEL is 2. A control with either id would be taken for the dialog's
        // own OK or Cancel.
        EXPECT_GT(static_cast<int>(info.id), 2)
            << "clashes with the dialog manager's IDOK/IDCANCEL";
        // These controls are left out because their text comes from the state or they show none,
        // and in this bare Shown it may be empty. All others carry a text of their own.
        if (info.kind != Kind::progress && info.kind != Kind::log && info.id != Control::status &&
            info.id != Control::device && info.id != Control::server) {
            EXPECT_FALSE(states[i].text.empty());
        }
        EXPECT_EQ(states[i].visible, true);
    }
    // The names a screen reader says where the text alone would not do.
    const std::pair<Control, const char*> named[] = {
        {Control::toggle, "Hide details"},       {Control::log, "Details log"},
        {Control::bar, "Write progress"},        {Control::copy, "Copy"},
        {Control::device, "On your unit: "},     {Control::heading, "ZEMRO Firmware Update"},
        {Control::step_1, "1.  Unplug the USB"},
    };
    for (const auto& [id, name] : named) {
        SCOPED_TRACE(name);
        // rfind with position 0 finds the name only at the very start, so this is a prefix test.
        // It lets the device's name end in a version, which is empty here, and the step's name go
        // on with the rest of its sentence.
        EXPECT_EQ(describe(shown, id).accessible_name.rfind(name, 0), 0u)
            << describe(shown, id).accessible_name;
    }
    EXPECT_EQ(info_of(Control::toggle).role, Role::push_button);
    EXPECT_EQ(info_of(Control::log).role, Role::text_view);
    EXPECT_EQ(info_of(Control::status).role, Role::static_text);
}

// What the controls show after each situation, from a fresh window.
TEST_F(ModelTest, EachSituationSetsTheTextsStatesAndColoursOfItsControls) {
    struct Row {
        const char* name;
        // Brings the fresh model into the situation; it runs after make() and before the control
        // is described.
        std::function<void()> act;
        Control id;
        ControlState expected;
    };
    // Keeps a row short. The order is text, enabled, visible, foreground, background, accessible
    // name. The name is given separately because it can differ from the text: the toggle shows an
    // arrow and "Details" but is announced as "Show details" or "Hide details".
    const auto st = [](std::string text, bool enabled, bool visible, ColourRole fg, ColourRole bg,
                       std::string name) {
        return ControlState{std::move(text), enabled, visible, fg, bg, std::move(name)};
    };
    using enum ColourRole;
    const auto nothing = [] {};
    // The job is held so that it is still running when the row is checked; a finished job would
    // have given the buttons back.
    const auto running = [this] {
        hold_jobs = true;
        m->on_primary();
    };
    const auto steps = [this] { apply(msg::Steps{true}); };
    const auto found = [this] {
        apply(msg::Steps{true});
        apply(msg::Found{});
    };
    const auto opened = [this] { m->on_toggle(); };
    // clang-format off
    const std::vector<Row> rows = {
        {"start: heading", nothing, Control::heading,
         st("ZEMRO Firmware Update", true, true, ink, bg, "ZEMRO Firmware Update")},
        {"start: label", nothing, Control::device_label,
         st("On your unit", true, true, muted, card, "On your unit")},
        {"start: version", nothing, Control::device,
         st("\u2014", true, true, ink, card, "On your unit: \u2014")},
        {"start: status", nothing, Control::status,
         st("Checking...", true, true, ink, card, "Checking...")},
        {"start: primary", nothing, Control::primary,
         st("Check again", true, true, ink, bg, "Check again")},
        {"start: file", nothing, Control::file,
         st("Install a firmware file...", true, true, ink, bg, "Install a firmware file...")},
        {"start: toggle", nothing, Control::toggle,
         st("\u25B8  Details", true, true, muted, bg, "Show details")},
        {"start: steps hidden", nothing, Control::step_6,
         st("6.  Plug the USB cable back in.", true, false, ink, card,
            "6.  Plug the USB cable back in.")},
        {"start: log hidden", nothing, Control::log, st("", true, false, ink, card, "Details log")},
        {"start: copy hidden", nothing, Control::copy, st("Copy", true, false, ink, bg, "Copy")},
        {"job: primary held", running, Control::primary,
         st("Check again", false, true, ink, bg, "Check again")},
        {"job: file held", running, Control::file,
         st("Install a firmware file...", false, true, ink, bg, "Install a firmware file...")},
        {"job: close free", running, Control::close, st("Close", true, true, ink, bg, "Close")},
        {"steps: heading", steps, Control::steps_heading,
         st("Put the ZEMRO into upgrade mode", true, true, ink, card,
            "Put the ZEMRO into upgrade mode")},
        {"steps: waiting", steps, Control::watch_text,
         st("Waiting for the unit...", true, true, muted, card, "Waiting for the unit...")},
        {"found", found, Control::watch_text,
         st("Unit found in upgrade mode.", true, true, ink, card, "Unit found in upgrade mode.")},
        {"open: toggle", opened, Control::toggle,
         st("\u25BE  Details", true, true, muted, bg, "Hide details")},
        {"open: save", opened, Control::save, st("Save...", true, true, ink, bg, "Save...")},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The "running" action leaves jobs held, so the flag is reset before each row. Each row
        // then gets its own model, and situations do not add up. The actions reach the model
        // through the fixture when they are called, so they act on the new one.
        hold_jobs = false;
        make();
        row.act();
        EXPECT_EQ(describe(shown(), row.id), row.expected);
    }
    // Ties two roles to their real colours, since the rows compare roles only. STREQ compares the
    // characters, not the pointers.
    EXPECT_STREQ(colour_of(ColourRole::muted), "#6b7280");
    EXPECT_STREQ(colour_of(ColourRole::ink), "#1b1d21");
}

// Tab walks the buttons and the toggle in the window's visual order, then the log and its buttons
// when Details is open; disabled and hidden controls are passed over, and the walk wraps.
TEST_F(ModelTest, TabWalksWhatIsShownInVisualOrder) {
    using enum Control;
    // With Details closed the walk ends at the toggle. The log and its buttons are hidden and must
    // not be stops.
    EXPECT_EQ(tab_walk(shown()), (std::vector<Control>{file, close, primary, toggle}));
    m->on_toggle();
    EXPECT_EQ(tab_walk(shown()),
              (std::vector<Control>{file, close, primary, toggle, log, copy, save}));
    // With Details open the walk is file, close, primary, toggle, log, copy, save. Going on from
    // save wraps to file, and back from file wraps to save. The status line is no stop itself, so
    // from there the walk enters at its first control going forward and at its last going back.
    const struct {
        Control from;
        bool back;
        Control to;
    } steps[] = {{toggle, false, log}, {log, false, copy},    {save, false, file},
                 {file, true, save},   {status, false, file}, {status, true, save}};
    for (const auto& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.from));
        EXPECT_EQ(next_in_tab_order(shown(), s.from, s.back), s.to);
    }
    hold_jobs = true;
    m->on_primary();
    // A running job disables file and primary, which drop out of the walk. Close is now the first
    // stop, so stepping back from it wraps to save.
    EXPECT_EQ(tab_walk(shown()), (std::vector<Control>{close, toggle, log, copy, save}));
    EXPECT_EQ(next_in_tab_order(shown(), close, true), save);
}

// The focus starts on the primary button. While a job holds it, or the control the person chose
// is hidden, the Details toggle stands in, and the focus goes back once it can. A control Tab
// never reaches cannot take it.
TEST_F(ModelTest, TheFocusStartsOnThePrimaryButtonAndComesBackAfterAJob) {
    using enum Control;
    EXPECT_EQ(focused(shown()), primary);

    hold_jobs = true;
    m->on_primary();
    EXPECT_EQ(focused(shown()), toggle) << "a disabled button cannot have the focus";
    // Runs what is held, empties the list so that no job runs twice, then pumps. The pump is
    // needed because a button is enabled again only once the job's "done" message has been
    // applied.
    const auto finish_jobs = [&] {
        for (auto& job : held) job();
        held.clear();
        m->_pump();
    };
    finish_jobs();
    EXPECT_EQ(focused(shown()), primary);

    m->on_focus(close);  // Tab, or a click
    m->start(Job([] {}));
    EXPECT_EQ(focused(shown()), close) << "Close is never disabled: the focus stays";
    finish_jobs();
    // Neither the status line nor the heading is a Tab stop, so both requests are ignored and
    // Close keeps the focus.
    m->on_focus(status);
    m->on_focus(heading);
    EXPECT_EQ(focused(shown()), close);

    // Details must be open before Copy can take the focus, because a hidden control cannot hold
    // it.
    m->on_toggle();
    m->on_focus(copy);
    EXPECT_EQ(focused(shown()), copy);
    m->on_toggle();
    EXPECT_EQ(focused(shown()), toggle) << "Copy is hidden with the log";
}

TEST(Keys, SpaceAndBothEntersPressAButtonEscNothing) {
    EXPECT_TRUE(presses(Key::space));
    EXPECT_TRUE(presses(Key::enter));
    EXPECT_TRUE(presses(Key::keypad_enter));
    EXPECT_FALSE(presses(Key::escape));
    EXPECT_FALSE(presses(Key::other));
}

// The stack's pieces: the steps and the bar between the buttons and the toggle, in the order
// they were first shown; the log last of all.
TEST(Layout, TheStackHoldsWhatIsShownInTheOrderItWasShown) {
    using layout::Strip;
    // clang-format off
    const struct {
        std::vector<Piece> placed;
        bool expanded;
        // The strips from top to bottom. The toggle and the spacer are there in every case; the
        // log follows the spacer only when Details is open.
        std::vector<Strip> stack;
    } cases[] = {
        {{}, false, {Strip::title, Strip::version, Strip::buttons, Strip::toggle, Strip::spacer}},
        {{Piece::steps}, false,
         {Strip::title, Strip::version, Strip::buttons, Strip::steps, Strip::toggle,
          Strip::spacer}},
        {{Piece::bar, Piece::steps}, true,
         {Strip::title, Strip::version, Strip::buttons, Strip::bar, Strip::steps, Strip::toggle,
          Strip::spacer, Strip::log}},
        {{}, true,
         {Strip::title, Strip::version, Strip::buttons, Strip::toggle, Strip::spacer,
          Strip::log}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Only these two fields differ between the cases. Placing the bar before the steps gives a
        // stack in that order, so the order is that of the list and not a fixed one.
        Shown shown;
        shown.placed = c.placed;
        shown.expanded = c.expanded;
        EXPECT_EQ(layout::stack(shown), c.stack) << c.placed.size() << " " << c.expanded;
    }
}

// The failed-open recovery text (six lines), the steps, the bar and Details open, measured at 96
// and at 144 dots per inch: the log gives up lines first, then the status line scrolls.
TEST(Layout, TheWindowFitsTheWorkAreaLogFirstThenTheStatusLine) {
    // The content height of 740 counts the log at its full 12 lines and the whole status text of
    // 102, which is six lines of 17. The work height is filled in for each case.
    const FitInput at_96{.work_height = 0,
                         .frame_height = 31,
                         .content_height = 740,
                         .log_shown = true,
                         .log_line_height = 14,
                         .status_height = 102,
                         .status_line_height = 17};
    // The same window at one and a half times the size: 740 becomes 1110, 14 becomes 21 and 102
    // becomes 153. Odd results are whole pixels, such as 46 for the frame and 26 for a status
    // line.
    FitInput at_144 = at_96;
    at_144.frame_height = 46;
    at_144.content_height = 1110;
    at_144.log_line_height = 21;
    at_144.status_height = 153;
    at_144.status_line_height = 26;
    struct Case {
        const char* name;
        FitInput in;
        int work_height;
        // In order: log lines, height of the status line, whether it scrolls, and the height of
        // the content without the frame.
        Fit fit;
    };
    const auto with = [](FitInput in, bool log_shown) {
        in.log_shown = log_shown;
        return in;
    };
    // At a work height of 728 the content may take 697, so 43 are missing: four log lines of 14
    // go, leaving 8 lines and a height of 684. At 600 the limit is 569 and 171 are missing. The
    // log drops to its least of 4 lines, which frees 112, and the status line gives the other 59,
    // going from 102 to 43. With the log closed nothing comes from it, so the 61 missing at 710
    // are taken from the status line at once.
    const Case cases[] = {
        {"1280 x 1024", at_96, 984, {12, 102, false, 740}},
        {"1024 x 768, a taskbar of 40", at_96, 728, {8, 102, false, 684}},
        {"1024 x 768, no taskbar", at_96, 768, {11, 102, false, 726}},
        {"800 x 600: the log at its least, the status line scrolls",
         at_96,
         600,
         {4, 43, true, 569}},
        {"1920 x 1080 at 150 %", at_144, 1020, {5, 153, false, 963}},
        {"log closed: the status line gives up at once",
         with(at_96, false),
         710,
         {12, 41, true, 679}},
        {"too small for even the least: the least", at_96, 400, {4, 34, true, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FitInput in = c.in;
        in.work_height = c.work_height;
        const Fit fit = layout::fit_to_screen(in);
        EXPECT_EQ(fit, c.fit);
        // A status height of two lines is the least allowed, and at that point the window may be
        // taller than the work area. In the 400 case it is 560 + 31 against 400, so the check is
        // skipped there.
        if (c.fit.status_height > 2 * in.status_line_height) {
            EXPECT_LE(fit.height + in.frame_height, c.work_height) << "taller than the work area";
        }
    }
}

TEST(Layout, AWindowMovesOnlyAsFarAsItMustAndKeepsItsTopInSight) {
    // top, height, work area [0, 728)
    EXPECT_EQ(layout::keep_inside(100, 500, 0, 728), 100);
    // The bottom would be at 800, which is 72 too low, so the window moves up by just that much.
    EXPECT_EQ(layout::keep_inside(300, 500, 0, 728), 228);
    EXPECT_EQ(layout::keep_inside(-20, 500, 0, 728), 0);
    // The window is taller than the area. Lining up the bottom would put the top at -172, so the
    // top edge wins and the lower part hangs out.
    EXPECT_EQ(layout::keep_inside(50, 900, 0, 728), 0);
}

}  // namespace
}  // namespace zemro::model::testing
