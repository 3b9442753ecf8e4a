// The job runner and the message pump: one job at a time on a detached worker thread, its UI
// messages applied on the UI thread every 80 ms, and the watch light that polls for the unit in
// upgrade mode while the write job waits for it.
#include "updater.h"

#include "dot.h"
#include "error_report.h"
#include "flow_texts.h"
#include "palette.h"
#include "probes.h"
#include "text_helpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <thread>

namespace zemro::ui {

void Updater::start(std::function<void()> job) {
    if (busy) return;
    busy = true;
    btn->setEnabled(false);
    btn_file->setEnabled(false);
    // The worker holds its own share of the queue; a window closed mid-job leaves it intact.
    std::thread([queue = q, job = std::move(job)] { _run(queue, job); }).detach();
}

void Updater::_run(const std::shared_ptr<MessageQueue>& queue, const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& error) {
        queue->push({"log", std::string(trim_end(error_report(std::current_exception())))});
        queue->push({"fail", std::string(error.what())});
    } catch (...) {
        queue->push({"log", std::string(trim_end(error_report(std::current_exception())))});
        queue->push({"fail", std::string("The job failed.")});
    }
    queue->push({"done", std::monostate{}});
}

void Updater::post(std::string kind, Payload payload) const {
    q->push({std::move(kind), std::move(payload)});
}

update::Post Updater::_poster() const {
    // Holds its own share of the queue, as the worker does.
    return [queue = q](std::string kind, Payload payload) {
        queue->push({std::move(kind), std::move(payload)});
    };
}

void Updater::_pump() {
    // Messages posted while this drain runs are applied in the same drain; the log view takes
    // the drain's lines at its end.
    draining_ = true;
    try {
        while (auto message = q->take()) _apply(*message);
    } catch (...) {
        draining_ = false;
        _show_logged();
        throw;
    }
    draining_ = false;
    _show_logged();
}

void Updater::_apply(const UiMessage& message) {
    const std::string& kind = message.kind;
    const auto* text_value = std::get_if<std::string>(&message.payload);
    const auto* flag = std::get_if<bool>(&message.payload);
    // A payload of the wrong shape is passed over like an unknown kind.
    if (kind == "log") {
        if (!text_value) return;
        // Each line on its own; a line break at the very end starts no further line. A line
        // break is LF, CR LF or a lone CR: texts that come from Windows end their lines in CR LF.
        std::string_view rest = *text_value;
        while (true) {
            const auto cut = rest.find_first_of("\r\n");
            if (cut == std::string_view::npos) {
                if (!rest.empty() || text_value->empty()) log(std::string(rest));
                break;
            }
            log(std::string(rest.substr(0, cut)));
            const bool crlf = rest[cut] == '\r' && cut + 1 < rest.size() && rest[cut + 1] == '\n';
            rest.remove_prefix(cut + (crlf ? 2 : 1));
        }
    } else if (kind == "status") {
        if (const auto* pair = std::get_if<std::pair<std::string, std::string>>(&message.payload))
            set_status(pair->first, pair->second);
    } else if (kind == "device") {
        if (!text_value) return;
        device_v = *text_value;
        v_device->setText(device_v.empty() ? "not connected" : QString::fromStdString(device_v));
    } else if (kind == "server") {
        if (!text_value) return;
        v_server->setText(text_value->empty() ? "unknown" : QString::fromStdString(*text_value));
    } else if (kind == "button") {
        if (text_value) btn->setText(QString::fromStdString(*text_value));
    } else if (kind == "progress") {
        const auto* value = std::get_if<int>(&message.payload);
        if (!value) return;
        show_bar(true);
        bar->setValue(*value);
    } else if (kind == "bar") {
        if (flag) show_bar(*flag);
    } else if (kind == "steps") {
        if (flag) show_steps(*flag);
    } else if (kind == "watch") {
        if (!flag) return;
        watching = *flag;
        if (watching) _watch();
    } else if (kind == "found") {
        // The write job saw the bootloader before the light's own poll did.
        _show_watch_light(true);
    } else if (kind == "fail") {
        if (!text_value) return;
        set_status(*text_value, "bad");
        if (!expanded) on_toggle();
    } else if (kind == "done") {
        busy = false;
        btn->setEnabled(true);
        btn_file->setEnabled(true);
    }
}

void Updater::_watch() {
    if (!watching) return;  // nothing scheduled: the light keeps its last look
    _show_watch_light(update::in_upgrade_mode());
    // One series of polls: a "watch" true while a poll is scheduled joins it.
    watch_timer->start(POLL_MS);
}

void Updater::_show_watch_light(bool found) {
    if (found) {
        wdot->set_fill(DOT("ok"));
        wtext->setText("Unit found in upgrade mode.");
        wtext->setStyleSheet(QString("color: %1; background-color: %2;").arg(INK, CARD));
    } else {
        wdot->set_fill(DOT("busy"));
        wtext->setText("Waiting for the unit...");
        wtext->setStyleSheet(QString("color: %1; background-color: %2;").arg(MUTED, CARD));
    }
}

void Updater::on_primary() {
    if (btn->text() == update::UPDATE_FIRMWARE)
        start([this] { job_update(); });
    else
        start([this] { job_check(); });
}

}  // namespace zemro::ui
