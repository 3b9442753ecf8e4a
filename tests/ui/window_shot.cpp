// Renders the updater window to a PNG without a desktop (Qt's offscreen platform), so anyone can
// look at it: a demo state, optionally with the steps panel, the progress bar and the Details
// log shown on top of it.
//
//   zemro-window-shot OUT.png [--demo NAME] [--steps] [--bar VALUE] [--details] [--status TEXT STATE]
#include "updater.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [--demo NAME] [--steps] [--bar VALUE] "
                             "[--details] [--status TEXT STATE]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    zemro::app::Options options;
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--demo") && i + 1 < argc) options.demo = argv[++i];

    QWidget root;
    zemro::ui::Updater window(&root, options, nullptr, /*first_job=*/false);
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") ++i;
        else if (arg == "--steps") window.show_steps(true);
        else if (arg == "--bar" && i + 1 < argc) {
            window.post("progress", std::atoi(argv[++i]));
            window._pump();
        } else if (arg == "--details" && !window.expanded) window.on_toggle();
        else if (arg == "--status" && i + 2 < argc) {
            window.set_status(argv[i + 1], argv[i + 2]);
            i += 2;
        }
    }
    root.show();
    QApplication::processEvents();
    const QPixmap picture = root.grab();
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
