// How responsive the window stays: the longest gap between two pump ticks while a job floods the
// queue with log lines and progress values and the watch light polls the simulated bus (goal: no
// gap over 80 + 20 ms), and the time from the program's start to the first shown window, on Qt's
// offscreen platform.
//
//   bench_ui [SECONDS]       (default 3)
#include "updater.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

const Clock::time_point g_start = Clock::now();

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Notes the moment the window is first painted.
class FirstPaint : public QObject {
public:
    double at_ms = -1;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && at_ms < 0) at_ms = ms_since(g_start);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The watch light polls the simulated unit, with the bootloader on its bus.
    const auto state =
        std::filesystem::temp_directory_path() / ("bench_ui-" + std::to_string(::getpid()));
    ::setenv("ZEMRO_HIDAPI", ZEMRO_SIMUNIT_LIBRARY, 1);
    ::setenv("ZEMRO_SIM_STATE", state.c_str(), 1);
    ::setenv("ZEMRO_SIM_TIMELINE", "app@0,boot@1", 1);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    QApplication application(argc, argv);
    QWidget root;
    FirstPaint first_paint;
    root.installEventFilter(&first_paint);
    namespace msg = zemro::update::msg;
    auto q = std::make_shared<zemro::model::MessageQueue>();
    zemro::ui::UpdaterSetup setup;
    setup.first_job = false;
    setup.queue = q;
    zemro::ui::Updater window(&root, zemro::model::WindowArgs{}, setup);
    root.show();
    while (first_paint.at_ms < 0) QApplication::processEvents(QEventLoop::AllEvents, 10);

    // Every tick of the pump, after its drain.
    std::vector<double> ticks;
    QObject::connect(root.findChild<QTimer*>("pump_timer"), &QTimer::timeout,
                     [&] { ticks.push_back(ms_since(g_start)); });

    q->push(msg::Steps{true});
    q->push(msg::Watch{true});
    if (!window.is_expanded()) window.on_toggle();  // the log view draws every line
    std::atomic<long> posted{0};
    const auto flood_end = Clock::now() + std::chrono::duration<double>(seconds);
    window.start([&] {
        int progress = 0;
        while (Clock::now() < flood_end) {
            for (int i = 0; i < 20; ++i)
                q->push(msg::Log{std::string("  packet ") + std::to_string(posted++) +
                                 " written, the bootloader answered in time"});
            q->push(msg::Progress{progress = (progress + 1) % 1001});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QTimer::singleShot(static_cast<int>(seconds * 1000) + 500, [] { QApplication::quit(); });
    QApplication::exec();

    std::vector<double> gaps;
    for (std::size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const double longest = gaps.empty() ? 0 : gaps.back();
    const double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    const auto late = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 100; });
    std::printf("first shown window: %.1f ms after start\n", first_paint.at_ms);
    std::printf("pump ticks: %zu, median gap %.1f ms, longest gap %.1f ms, over 100 ms: %ld\n",
                ticks.size(), median, longest, static_cast<long>(late));
    std::printf("log lines applied: %zu of %ld posted; watch light: %s\n", window.logged().size(),
                posted.load(), root.findChild<QLabel*>("wtext")->text().toStdString().c_str());
    std::printf("longest gap / goal (100 ms): %.2f\n", longest / 100.0);
    std::filesystem::remove_all(state);
    std::fflush(stdout);
    std::_Exit(0);  // the flooding worker may still be finishing its last burst
}
