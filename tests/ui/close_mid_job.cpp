// The window path of the updater's start, closed while its first job (the check) still runs on
// the worker: the program must end at once with status 0, leaving the job where it stands.
// Prints "returned" only when run_window came back normally, which it must not do here.
#include "window_main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto LIMIT = std::chrono::seconds(20);

[[noreturn]] void give_up(const char* what) {
    std::printf("FAIL: %s within 20 s\n", what);
    std::fflush(stdout);
    std::_Exit(1);
}

// On the UI thread: once the window is shown (its check job started in its constructor, and
// the unit never answers), close it the way its close box does; until then look again as soon
// as the event loop has handled what is queued.
void close_once_shown(Clock::time_point until) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        window->close();
        return;
    }
    if (Clock::now() > until) give_up("the window was never shown");
    QMetaObject::invokeMethod(
        qApp, [until] { close_once_shown(until); }, Qt::QueuedConnection);
}

}  // namespace

// Runs on the UI thread as soon as run_window has made the application object.
void start_watching() {
    const auto until = Clock::now() + LIMIT;
    QMetaObject::invokeMethod(
        qApp, [until] { close_once_shown(until); }, Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(start_watching)

int main(int argc, char** argv) {
    const int status = zemro::ui::run_window(argc, argv, zemro::model::WindowArgs{});
    std::printf("returned\n");
    return status;
}
