// A window on Qt's offscreen platform with dialogs that the test answers, and no first job.
#pragma once

#include "dot.h"
#include "fake_dialogs.h"
#include "palette.h"
#include "updater.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zemro::ui::testing {

using model::testing::FakeDialogs;
using update::State;
using zemro::Seconds;
namespace msg = update::msg;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { make({}); }

    // A new window in a new root, made with `setup` and the fixture's dialogs and queue.
    void make(model::WindowArgs args, bool first_job = false) {
        w.reset();
        root = std::make_unique<QWidget>();
        dialogs = std::make_shared<FakeDialogs>();
        q = std::make_shared<model::MessageQueue>();
        UpdaterSetup given = setup;
        given.dialogs = dialogs;
        given.first_job = first_job;
        given.queue = q;
        w = std::make_unique<Updater>(root.get(), std::move(args), std::move(given));
    }

    void TearDown() override {
        // A job a test left running must not find the window gone.
        pump_until([&] { return !w->is_busy(); });
        w.reset();
        root.reset();
    }

    // A piece of the window by its object name, which is its field's name in Updater.
    template <class T>
    T* find(const char* name) const {
        if (T* found = root->findChild<T*>(name)) return found;
        throw std::runtime_error(std::string("the window has no ") + name);
    }
    QLabel* v_device() const { return find<QLabel>("v_device"); }
    QLabel* v_server() const { return find<QLabel>("v_server"); }
    Dot* dot() const { return static_cast<Dot*>(find<QWidget>("dot")); }
    QLabel* status() const { return find<QLabel>("status"); }
    QWidget* steps() const { return find<QWidget>("steps"); }
    Dot* wdot() const { return static_cast<Dot*>(find<QWidget>("wdot")); }
    QLabel* wtext() const { return find<QLabel>("wtext"); }
    QProgressBar* bar() const { return find<QProgressBar>("bar"); }
    QPushButton* btn() const { return find<QPushButton>("btn"); }
    QPushButton* btn2() const { return find<QPushButton>("btn2"); }
    QPushButton* btn_file() const { return find<QPushButton>("btn_file"); }
    QLabel* toggle() const { return find<QLabel>("toggle"); }
    QWidget* logwrap() const { return find<QWidget>("logwrap"); }
    QPlainTextEdit* text() const { return find<QPlainTextEdit>("text"); }
    QWidget* toggle_row() const { return find<QWidget>("toggle_row"); }
    QWidget* steps_slot() const { return find<QWidget>("steps_slot"); }
    QWidget* bar_slot() const { return find<QWidget>("bar_slot"); }
    QTimer* watch_timer() const { return find<QTimer>("watch_timer"); }

    // Object names of the pieces of the window's stack, top to bottom.
    std::vector<std::string> stack() const {
        std::vector<std::string> names;
        QLayout* layout = root->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* piece = layout->itemAt(i)->widget())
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

    // Applies one message as the pump does, and draws it.
    void apply(const update::Message& message) {
        q->push(message);
        w->_pump();
    }

    std::string status_text() const { return status()->text().toStdString(); }
    QColor dot_colour() const { return dot()->fill(); }

    UpdaterSetup setup;  // folders and waits for the windows that `make` makes
    std::unique_ptr<QWidget> root;
    std::shared_ptr<FakeDialogs> dialogs;
    std::shared_ptr<model::MessageQueue> q;  // the window's queue, which the test may fill
    std::unique_ptr<Updater> w;
};

}  // namespace zemro::ui::testing
