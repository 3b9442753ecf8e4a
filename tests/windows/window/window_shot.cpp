// Draws the Win32 updater window to a picture, so anyone can look at it: a demo state, optionally
// with the steps panel, the progress bar and the Details log shown on top of it. The window is
// shown on the display that Wine draws to (Xvfb in scripts/screenshots.sh) and its client area
// is read back from the screen as the person would see it, into a 24-bit BMP.
//
//   zemro-window-shot OUT.bmp [--demo NAME] [--device V] [--server V] [--status TEXT STATE]
//                             [--steps] [--bar VALUE] [--details] [--write FILE]
// The pieces are applied in the order given, as UI messages where a job would post one.
// --write installs FILE as the file button does, running the real write job on whatever unit the
// HID library finds (the simulated one, for pictures), and takes the picture once the write is
// under way, or once it failed before.
#include "shot_dialogs.h"
#include "updater.h"

#include "platform_text.h"

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace msg = zemro::update::msg;

using zemro::model::testing::ChosenFile;
using zemro::model::testing::state_named;

void run_messages_for(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The window's client area as shown on the screen, as a bottom-up 24-bit BMP.
bool save_client(HWND window, const char* path) {
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD row = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD image_size = row * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + image_size;
    info.bmiHeader.biSizeImage = image_size;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), image_size);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s OUT.bmp [--demo NAME] [--device V] [--server V] "
                     "[--status TEXT STATE] [--steps] [--bar VALUE] [--details] [--write FILE]\n",
                     argv[0]);
        return 2;
    }
    const zemro::Utf8Arguments args(argc, argv);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    zemro::model::WindowArgs options;
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(args.argv()[i], "--demo") && i + 1 < argc) options.demo = args.argv()[++i];
    auto q = std::make_shared<zemro::model::MessageQueue>();
    auto chosen = std::make_shared<ChosenFile>();
    zemro::win32::UpdaterSetup setup;
    setup.dialogs = chosen;
    setup.first_job = false;
    setup.queue = q;
    zemro::win32::Updater window(options, setup);
    ShowWindow(window.hwnd(), SW_SHOWNORMAL);
    for (int i = 2; i < argc; ++i) {
        const std::string arg = args.argv()[i];
        const auto next = [&] { return std::string(args.argv()[++i]); };
        if (arg == "--demo")
            ++i;
        else if (arg == "--device" && i + 1 < argc)
            q->push(msg::Device{next()});
        else if (arg == "--server" && i + 1 < argc)
            q->push(msg::Server{next()});
        else if (arg == "--steps")
            q->push(msg::Steps{true});
        else if (arg == "--bar" && i + 1 < argc)
            q->push(msg::Progress{std::atoi(next().c_str())});
        else if (arg == "--details" && !window.shown().expanded)
            window.on_toggle();
        else if (arg == "--status" && i + 2 < argc) {
            const std::string text = next();
            q->push(msg::Status{text, state_named(next())});
        } else if (arg == "--write" && i + 1 < argc) {
            chosen->path = next();
            window.on_pick_file();
            for (int waited = 0;
                 window.shown().bar_value < 450 && window.shown().job_running && waited < 60000;
                 waited += 10)
                run_messages_for(10);
        }
        window._pump();
    }
    SetWindowPos(window.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    run_messages_for(700);
    if (!save_client(window.hwnd(), args.argv()[1])) {
        std::fprintf(stderr, "could not write %s\n", args.argv()[1]);
        return 1;
    }
    // A write job may still be running: end here rather than pull the window from under it.
    std::fflush(nullptr);
    std::_Exit(0);
}
