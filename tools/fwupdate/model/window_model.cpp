#include "window_model.h"

#include "clock.h"
#include "colours.h"
#include "flow_texts.h"
#include "platform_text.h"
#include "text_helpers.h"
#include "update_address.h"
#include "write_file.h"

#include <algorithm>

namespace zemro::model {

namespace {

constexpr const char* EM_DASH = "\u2014";

// Lines joined by line breaks, none after the last.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) all += '\n';
        all += lines[i];
    }
    return all;
}

// The real world wherever the setup leaves a part out.
World world_of(UpdaterSetup& setup) {
    World world;
    world.unit = setup.unit ? setup.unit : std::make_shared<update::UsbRunningUnit>();
    world.bootloader =
        setup.bootloader ? setup.bootloader : std::make_shared<update::UsbBootloader>();
    world.fetch = setup.fetch ? setup.fetch : update::FetchFn(update::https_fetch);
    // A wall clock of the session's own, which lives as long as anything holds the session.
    world.clock = setup.clock ? setup.clock : std::make_shared<SteadyClock>();
    world.update_address =
        setup.update_address
            ? setup.update_address
            : update::AddressFn([dirs = setup.dirs](const isp::LogFn& passed_over) {
                  return update::manifest_url(dirs, passed_over);
              });
    world.times = setup.times;
    return world;
}

}  // namespace

WindowModel::WindowModel(WindowArgs args, UpdaterSetup setup)
    : args_(std::move(args)),
      dirs_(setup.dirs),
      dialogs_(std::move(setup.dialogs)),
      q_(setup.queue ? std::move(setup.queue) : std::make_shared<MessageQueue>()),
      workers_(setup.start_job ? nullptr : std::make_shared<Workers>()),
      start_job_(setup.start_job ? std::move(setup.start_job)
                                 : JobStarter([workers = workers_](auto queue, Job job) {
                                       workers->start(std::move(queue), std::move(job));
                                   })),
      first_job_(setup.first_job),
      session_(std::make_shared<UpdateSession>(world_of(setup), args_.dry_run, q_)) {
    shown_.device = EM_DASH;
    shown_.server = EM_DASH;
    shown_.status = update::CHECKING;
    const update::msg::Button primary = update::check_again_button();
    shown_.primary_label = primary.label;
    shown_.primary_action = primary.action;
}

void WindowModel::open() {
    log(TITLE);
    std::vector<std::string> passed_over;
    const std::string address = session_->world().update_address(
        [&passed_over](const std::string& line) { passed_over.push_back("  " + line); });
    log("update address: " + (address.empty() ? std::string("(not found)") : address));
    for (const std::string& line : passed_over) log(line);
    if (!args_.demo.empty())
        _demo(args_.demo);
    else if (first_job_)
        start(&UpdateSession::job_check);
}

// Texts reach the window from files, devices and the system (paths, the HID library's words), so
// they are shown with their control characters replaced: none may reorder or hide what is shown.
void WindowModel::set_status(const std::string& text, State state) {
    shown_.status = printable_lines(text);
    shown_.state = state;
}

void WindowModel::place(Piece piece, bool on) {
    auto& placed = shown_.placed;
    const auto it = std::find(placed.begin(), placed.end(), piece);
    // Each piece goes in just above the Details toggle, so the one shown first stands higher.
    if (on && it == placed.end()) placed.push_back(piece);
    if (!on && it != placed.end()) placed.erase(it);
}

void WindowModel::show_steps(bool on) { place(Piece::steps, on); }

void WindowModel::show_bar(bool on) { place(Piece::bar, on); }

void WindowModel::on_toggle() { shown_.expanded = !shown_.expanded; }

void WindowModel::log(const std::string& line) { shown_.lines.push_back(printable_text(line)); }

void WindowModel::on_focus(Control to) {
    if (info_of(to).tab_order > 0) shown_.focus = to;
}

void WindowModel::apply(const update::Message& message) {
    namespace msg = update::msg;
    // One overload per kind: a kind without one does not build.
    struct Apply {
        WindowModel& w;

        void operator()(const msg::Log& m) const {
            // Each line on its own; a line break at the very end starts no further line. A line
            // break is LF, CR LF or a lone CR: texts from Windows end their lines in CR LF.
            std::string_view rest = m.text;
            while (true) {
                const auto cut = rest.find_first_of("\r\n");
                if (cut == std::string_view::npos) {
                    if (!rest.empty() || m.text.empty()) w.log(std::string(rest));
                    return;
                }
                w.log(std::string(rest.substr(0, cut)));
                const bool crlf =
                    rest[cut] == '\r' && cut + 1 < rest.size() && rest[cut + 1] == '\n';
                rest.remove_prefix(cut + (crlf ? 2 : 1));
            }
        }
        void operator()(const msg::Status& m) const { w.set_status(m.text, m.state); }
        void operator()(const msg::Device& m) const {
            w.device_v_ = m.version;
            w.shown_.device = m.version.empty() ? "not connected" : m.version;
        }
        void operator()(const msg::Server& m) const {
            w.shown_.server = m.version.empty() ? "unknown" : m.version;
        }
        void operator()(const msg::Button& m) const {
            w.shown_.primary_label = m.label;
            w.shown_.primary_action = m.action;
        }
        void operator()(const msg::Progress& m) const {
            w.show_bar(true);
            w.shown_.bar_value = m.value;
        }
        void operator()(const msg::Bar& m) const { w.show_bar(m.on); }
        void operator()(const msg::Steps& m) const { w.show_steps(m.on); }
        void operator()(const msg::Watch& m) const {
            w.shown_.watching = m.on;
            // The first poll at once; a poll already scheduled finds the flag false and stops.
            if (m.on) w.schedule_watch(0);
        }
        // The write job saw the bootloader before the light's own poll did.
        void operator()(const msg::Found&) const { w.shown_.watch_found = true; }
        void operator()(const msg::Fail& m) const {
            w.set_status(m.text, State::bad);
            if (!w.shown_.expanded) w.on_toggle();
        }
        void operator()(const msg::Done&) const { w.shown_.job_running = false; }
    };
    std::visit(Apply{*this}, message);
}

bool WindowModel::_pump() {
    bool applied = false;
    while (auto message = q_->take()) {
        apply(*message);
        applied = true;
    }
    return applied;
}

void WindowModel::schedule_watch(int delay_ms) {
    shown_.watch_poll = {shown_.watch_poll.serial + 1, true, delay_ms};
}

bool WindowModel::_watch() {
    shown_.watch_poll.due = false;
    if (!shown_.watching) return false;  // the light keeps its last look
    shown_.watch_found = session_->world().bootloader->in_upgrade_mode();
    schedule_watch(POLL_MS);
    return true;
}

void WindowModel::start(void (UpdateSession::*job)()) {
    // The worker holds its own share of the session: a window closed mid-job leaves it intact.
    start([session = session_, job] { ((*session).*job)(); });
}

void WindowModel::start(Job job) {
    if (shown_.job_running) return;
    shown_.job_running = true;
    start_job_(q_, std::move(job));
}

void WindowModel::on_primary() {
    if (shown_.primary_action == PrimaryAction::update)
        start(&UpdateSession::job_update);
    else
        start(&UpdateSession::job_check);
}

void WindowModel::on_copy(const ClipboardFn& put) {
    const std::string why = put(joined(shown_.lines));
    if (why.empty())
        set_status("The log is on the clipboard.", State::ok);
    else
        set_status("Could not put the log on the clipboard: " + why, State::bad);
}

void WindowModel::on_save() {
    const auto path = dialogs_->save_file("zemro-firmware-log.txt", ".txt", {{"Text", "*.txt"}});
    if (!path) return;
    // UTF-8 without a byte-order mark, as a text file of this system.
    const std::string content = with_platform_line_ends(joined(shown_.lines));
    // Written whole or not at all: a failure leaves no part-written file and is said in red.
    const std::string why = write_whole_file(path_from_utf8(*path), content);
    if (!why.empty()) {
        set_status("Could not save the log: " + why, State::bad);
        return;
    }
    log("saved to " + *path);
}

}  // namespace zemro::model
