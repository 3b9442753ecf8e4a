#include "window_main.h"

#include "guard.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zemro::ui {

namespace {

QtMessageHandler g_previous = nullptr;

// Qt ends the process on a fatal message (no display, say) right after this handler returns;
// the guard takes over first, so the person gets the crash report.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) app::fail_now("QtFatalError", message.toStdString());
    if (g_previous) g_previous(type, context, message);
}

}  // namespace

int run_window(int& argc, char** argv, const app::Options& options) {
    (void)options;
    g_previous = qInstallMessageHandler(on_qt_message);
    // Fractional factors pass through, so a 144 dpi screen draws at exactly 2.0.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);

    QWidget window;  // the updater window slots in here
    window.setWindowTitle("ZEMRO Firmware Update");
    window.show();

    // Ctrl+C ends the loop so that the guard can report it.
    QTimer interrupt_watch;
    QObject::connect(&interrupt_watch, &QTimer::timeout, [] {
        if (app::interrupted()) QApplication::exit(0);
    });
    interrupt_watch.start(100);

    QApplication::exec();
    return 0;
}

}  // namespace zemro::ui
