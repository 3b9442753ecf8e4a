// zemro-fwupdate.exe as the system starts it: a desktop program without a console window, whose
// help, version and self-check still reach a console or a file it is started with, and whose
// window another program can find, read and close.
#include "built_file.h"
#include "control_ids.h"
#include "flow_texts.h"
#include "gdi.h"
#include "platform_text.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zemro::win32::testing {
namespace {

std::filesystem::path updater() { return test::built_file(ZEMRO_UPDATER_EXE); }

// The subsystem that the program's header asks the system for.
WORD subsystem_of(const std::filesystem::path& exe) {
    std::ifstream file(exe, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    file.read(reinterpret_cast<char*>(&dos), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    file.seekg(dos.e_lfanew);
    file.read(reinterpret_cast<char*>(&nt), sizeof nt);
    if (!file || nt.Signature != IMAGE_NT_SIGNATURE) return 0;
    return nt.OptionalHeader.Subsystem;
}

TEST(UpdaterProgram, IsADesktopProgramWithoutAConsoleWindow) {
    EXPECT_EQ(subsystem_of(updater()), IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(UpdaterProgram, HelpVersionSelfCheckAndBadCommandLinesEndWithTheirStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_begins, err_has;
    };
    const Case cases[] = {
        {{"--version"}, 0, "zemro-fwupdate 1.0.0\nWinHTTP", ""},
        {{"--help"}, 0, "ZEMRO Firmware Update: updates the firmware", ""},
        {{"--selftest"}, 0, "", ""},
        {{"--bogus"}, 2, "", "zemro-fwupdate: error: "},
        {{"--dry-run=yes"}, 2, "", "zemro-fwupdate: error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Finished done = run_program(updater(), c.args, {});
        EXPECT_EQ(done.status, c.status) << done.out << done.err;
        EXPECT_EQ(done.out.substr(0, c.out_begins.size()), c.out_begins) << done.out;
        EXPECT_NE(done.err.find(c.err_has), std::string::npos) << done.err;
    }
}

struct Search {
    DWORD pid;
    HWND found = nullptr;
};

BOOL CALLBACK find_window(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t kind[64];
    if (pid == search->pid && GetClassNameW(hwnd, kind, 64) && std::wstring(kind) == WINDOW_CLASS) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A control's text as another program reads it: WM_GETTEXT, which the control answers itself
// (GetWindowText from another process gives only a window's caption as it was set).
std::string read_out(HWND control) {
    const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(length));
    std::erase(buffer, L'\r');
    return utf8_from_utf16(buffer);
}

// The window of the started program, once it is shown.
HWND window_of(const Started& started) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        Search search{static_cast<DWORD>(started.pid)};
        EnumWindows(&find_window, reinterpret_cast<LPARAM>(&search));
        if (search.found && IsWindowVisible(search.found)) return search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// Another program reads the window's texts from its controls, and closes it.
TEST(UpdaterProgram, ItsWindowIsReadFromOutsideAndClosesWithStatusZero) {
    Started started = start_program(updater(), {"--demo", "error"}, {});
    const HWND window = window_of(started);
    ASSERT_NE(window, nullptr) << "no window came up";
    EXPECT_EQ(text_of(window), "ZEMRO Firmware Update");
    // The status line is an edit control (it can scroll): read as other programs read one.
    EXPECT_EQ(read_out(GetDlgItem(window, ID_STATUS)),
              "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so "
              "take out BOTH the USB cable and the power lead before holding reset. Nothing was "
              "written.");
    EXPECT_EQ(text_of(GetDlgItem(window, ID_DEVICE)), "1.1.16");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, ID_LOG)));
    EXPECT_NE(read_out(GetDlgItem(window, ID_LOG)).find("demo state: error\n"), std::string::npos);
    // The Close button ends the program.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(ID_CLOSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, ID_CLOSE)));
    ASSERT_TRUE(ended_within(started, std::chrono::seconds(20)));
    const Finished done = finish(started);
    EXPECT_EQ(done.status, 0) << done.err;
}

}  // namespace
}  // namespace zemro::win32::testing
