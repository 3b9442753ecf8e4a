#include "window_main.h"

#include "qt_pool_threads.h"
#include "updater.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace zemro::ui {

namespace {

QtMessageHandler g_previous = nullptr;
WindowGuard g_guard;  // a copy: the handler may run after run_window has returned

// Qt ends the process on a fatal message (no display, say) right after this handler returns;
// the guard takes over first, so the person gets the crash report.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && g_guard.fail_now)
        g_guard.fail_now("QtFatalError", message.toStdString(), std::source_location::current());
    if (g_previous) g_previous(type, context, message);
}

}  // namespace

int run_window(int& argc, char** argv, const model::WindowArgs& args, const WindowGuard& guard) {
    g_guard = guard;
    g_previous = qInstallMessageHandler(on_qt_message);
    // Qt scales from the screen's real resolution; fractional factors pass through, so a
    // 144 dpi screen draws at exactly 2.0 and 120 dpi at 1.25.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    {
        QApplication application(argc, argv);

        QWidget root;
        auto updater = std::make_unique<Updater>(&root, args);
        root.show();

        // Ctrl+C ends the loop so that the guard can report it.
        QTimer interrupt_watch;
        QObject::connect(&interrupt_watch, &QTimer::timeout, [&guard] {
            if (guard.interrupted()) QApplication::exit(0);
        });
        interrupt_watch.start(100);

        // Runs until the window is closed (its Close button or its close box).
        QApplication::exec();

        // A job that still runs keeps its own share of the session and the queue: the window can
        // go.
        const bool job_runs = updater->job_thread_running();
        updater.reset();
        end_if_a_job_runs(job_runs, guard);
    }
    // Qt's pool threads have their own exit to finish before the program ends.
    await_qt_pool_threads_end();
    return 0;
}

}  // namespace zemro::ui
