// Renders the updater window to a PNG without a desktop (Qt's offscreen platform), so anyone can
// look at it: a demo state, optionally with the steps panel, the progress bar and the Details
// log shown on top of it.
//
//   zemro-window-shot OUT.png [--demo NAME] [--device V] [--server V] [--status TEXT STATE]
//                             [--steps] [--bar VALUE] [--details]
// The pieces are applied in the order given, as UI messages where a job would post one.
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
        std::fprintf(stderr, "usage: %s OUT.png [--demo NAME] [--device V] [--server V] "
                             "[--status TEXT STATE] [--steps] [--bar VALUE] [--details]\n",
                     argv[0]);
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
        else if ((arg == "--device" || arg == "--server") && i + 1 < argc)
            window.post(arg.substr(2), std::string(argv[++i]));
        else if (arg == "--steps") window.post("steps", true);
        else if (arg == "--bar" && i + 1 < argc) {
            window.post("progress", std::atoi(argv[++i]));
        } else if (arg == "--details" && !window.expanded) window.on_toggle();
        else if (arg == "--status" && i + 2 < argc) {
            window.post("status", std::pair<std::string, std::string>{argv[i + 1], argv[i + 2]});
            i += 2;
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
    return 0;
}
