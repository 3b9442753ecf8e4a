// GoogleTest's main with a QApplication on Qt's offscreen platform.
#include "qt_pool_threads.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The offscreen platform notes on every resize that it cannot pass size hints on; that says
// nothing about the window under test.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.contains("propagateSizeHints")) return;
    if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quiet);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    // Qt's pool threads finish their own exit before the program ends, or the leak check at the
    // end finds the data that a late one never let go of.
    if (!zemro::ui::await_qt_pool_threads_end())
        std::fprintf(stderr, "A thread of Qt's pool still ran 2 s after the application ended.\n");
    return status;
}
