// A window on Qt's offscreen platform with dialogs that the test answers, and no first job.
#pragma once

#include "dialogs.h"
#include "dot.h"
#include "palette.h"
#include "updater.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zemro::ui::testing {

// Answers each dialog from a list the test fills; records what was asked.
struct FakeDialogs : Dialogs {
    std::deque<std::optional<std::string>> save_answers;
    std::deque<std::optional<std::string>> open_answers;
    std::deque<bool> ok_answers;
    std::vector<std::string> asked;
    std::vector<std::string> questions;  // the texts of the OK/Cancel questions

    std::optional<std::string> open_file(const std::string& title,
                                         const std::vector<FileType>&) override {
        asked.push_back("open: " + title);
        return take(open_answers);
    }
    std::optional<std::string> save_file(const std::string& name, const std::string& extension,
                                         const std::vector<FileType>& types) override {
        std::string filters;
        for (const auto& [type, pattern] : types) filters += type + " " + pattern;
        asked.push_back("save: " + name + " " + extension + " " + filters);
        return take(save_answers);
    }
    bool ask_ok_cancel(const std::string& title, const std::string& text) override {
        asked.push_back("ask: " + title);
        questions.push_back(text);
        if (ok_answers.empty()) return false;
        bool answer = ok_answers.front();
        ok_answers.pop_front();
        return answer;
    }

private:
    static std::optional<std::string> take(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { make(update::Options{}); }

    void make(update::Options options, bool first_job = false) {
        w.reset();
        root = std::make_unique<QWidget>();
        dialogs = std::make_shared<FakeDialogs>();
        w = std::make_unique<Updater>(root.get(), std::move(options), dialogs, first_job);
    }

    void TearDown() override {
        // A job a test left running must not find the window gone.
        pump_until([&] { return !w->busy; });
        w.reset();
        root.reset();
    }

    // Object names of the pieces of the window's stack, top to bottom.
    std::vector<std::string> stack() const {
        std::vector<std::string> names;
        for (int i = 0; i < w->stack->count(); ++i)
            if (QWidget* piece = w->stack->itemAt(i)->widget())
                names.push_back(piece->objectName().toStdString());
        return names;
    }

    // Runs the pump and the event loop until `done` holds or a generous time passed.
    bool pump_until(const std::function<bool()>& done, int limit_ms = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            w->_pump();
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void apply(const std::string& kind, Payload payload = {}) {
        w->post(kind, std::move(payload));
        w->_pump();
    }

    std::string status_text() const { return w->status->text().toStdString(); }
    QColor dot_colour() const { return w->dot->fill(); }

    std::unique_ptr<QWidget> root;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<Updater> w;
};

}  // namespace zemro::ui::testing
