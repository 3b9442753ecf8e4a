// The window path of the updater's start, closed while its first job (the check) still runs on
// the worker: the program must end at once with status 0, leaving the job where it stands.
// Prints "returned" only when run_window came back normally, which it must not do here.
#include "window_main.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    // Half a second in, close every window the way its close box does.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        while (!qApp) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QMetaObject::invokeMethod(
            qApp,
            [] {
                for (QWidget* window : QApplication::topLevelWidgets()) window->close();
            },
            Qt::QueuedConnection);
    }).detach();

    const int status = zemro::ui::run_window(argc, argv, zemro::model::WindowArgs{});
    std::printf("returned\n");
    return status;
}
