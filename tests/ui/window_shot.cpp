// Renders the updater window to a PNG without a desktop (Qt's offscreen platform), so anyone can
// look at it: a demo state, optionally with the steps panel, the progress bar and the Details
// log shown on top of it.
//
//   zemro-window-shot OUT.png [--demo NAME] [--device V] [--server V] [--status TEXT STATE]
//                             [--steps] [--bar VALUE] [--details] [--write FILE]
// The pieces are applied in the order given, as UI messages where a job would post one.
// --write installs FILE as the file button does, running the real write job on whatever unit the
// HID library finds (the simulated one, for pictures), and takes the picture once the write is
// under way, or once it failed before.
#include "shot_dialogs.h"
#include "updater.h"

#include <QApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

using zemro::model::testing::ChosenFile;
using zemro::model::testing::state_named;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s OUT.png [--demo NAME] [--device V] [--server V] "
                     "[--status TEXT STATE] [--steps] [--bar VALUE] [--details]\n",
                     argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    zemro::model::WindowArgs options;
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--demo") && i + 1 < argc) options.demo = argv[++i];
    namespace msg = zemro::update::msg;
    auto q = std::make_shared<zemro::model::MessageQueue>();

    QWidget root;
    auto chosen = std::make_shared<ChosenFile>();
    zemro::ui::UpdaterSetup setup;
    setup.dialogs = chosen;
    setup.first_job = false;
    setup.queue = q;
    zemro::ui::Updater window(&root, options, setup);
    auto* bar = root.findChild<QProgressBar*>("bar");
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo")
            ++i;
        else if (arg == "--device" && i + 1 < argc)
            q->push(msg::Device{argv[++i]});
        else if (arg == "--server" && i + 1 < argc)
            q->push(msg::Server{argv[++i]});
        else if (arg == "--steps")
            q->push(msg::Steps{true});
        else if (arg == "--bar" && i + 1 < argc) {
            q->push(msg::Progress{std::atoi(argv[++i])});
        } else if (arg == "--details" && !window.is_expanded())
            window.on_toggle();
        else if (arg == "--status" && i + 2 < argc) {
            q->push(msg::Status{argv[i + 1], state_named(argv[i + 2])});
            i += 2;
        } else if (arg == "--write" && i + 1 < argc) {
            chosen->path = argv[++i];
            root.findChild<QPushButton*>("btn_file")->click();
            for (int waited = 0; bar->value() < 450 && window.is_busy() && waited < 60000;
                 waited += 5) {
                window._pump();
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        window._pump();
    }
    root.show();
    QApplication::processEvents();
    const QPixmap picture = root.grab();
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    // A write job may still be running: end here rather than pull the window from under it.
    std::fflush(nullptr);
    std::_Exit(0);
}
