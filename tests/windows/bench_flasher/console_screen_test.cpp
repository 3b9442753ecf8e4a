// zemro-isp.exe --watch in a console, as a technician runs it on Windows: the console takes the
// cursor movements that draw the screen in place, and Ctrl+C typed there stops taking units
// (once) or ends the program (twice). The program runs in a console of the test's own, which the
// test reads cell by cell and sends Ctrl+C to.
#include "built_file.h"
#include "platform_text.h"
#include "test_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using zemro::test::built_file;

// Waits up to 60 s for `done`; false when the time ran out.
template <class Done>
bool wait_for(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ConsoleScreen : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zemro::test::fresh_test_dir("zemro-console");
        const fs::path folder = dir / "ZEMRO Firmware Update";
        fs::create_directories(folder);
        exe = folder / "zemro-isp.exe";
        fs::copy_file(built_file(ZEMRO_ISP_EXE), exe);
        fs::copy_file(built_file(ZEMRO_SIMUNIT_DLL), folder / "hidapi.dll");
        image = dir / "x.bin";
        // Few packets: every redraw is a round of calls into the console, slow under Wine.
        std::ofstream(image, std::ios::binary) << std::string(100, '\x5a');
        // The program inherits this environment: the simulated unit's settings, and nothing of
        // them from outside.
        for (const char* name : {"ZEMRO_HIDAPI", "ZEMRO_SIM_UNITS", "ZEMRO_SIM_ARRIVE_EVERY",
                                 "ZEMRO_SIM_NO_REPLY", "ZEMRO_SIM_VANISH_AT_PACKET"})
            set(name, "");
        set("ZEMRO_SIM_STATE", zemro::utf8_from_path(dir / "state"));
        set("ZEMRO_SIM_TIMELINE", "boot@0");
    }

    void TearDown() override {
        if (process) {
            if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 9);
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
        if (attached) FreeConsole();
        for (const char* name :
             {"ZEMRO_SIM_STATE", "ZEMRO_SIM_TIMELINE", "ZEMRO_SIM_PAUSE_AT_PACKET",
              "ZEMRO_SIM_UNITS", "ZEMRO_SIM_ARRIVE_EVERY"})
            set(name, "");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static void set(const char* name, const std::string& value) {
        SetEnvironmentVariableW(zemro::utf16_from_utf8(name).c_str(),
                                value.empty() ? nullptr : zemro::utf16_from_utf8(value).c_str());
    }

    // Starts the program in a console of this test's own, `columns` by `rows`, which it writes
    // to as its standard output and error; the console stays after the program ends and is read.
    void start(const std::wstring& args, short columns, short rows) {
        if (!attached) {
            FreeConsole();
            ASSERT_TRUE(AllocConsole()) << "no console: " << GetLastError();
            attached = true;
            // Ctrl+C sent to the console is the program's; this test lets it pass.
            SetConsoleCtrlHandler(&let_pass, TRUE);
        }
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const HANDLE out =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        const HANDLE in =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(out, INVALID_HANDLE_VALUE);
        ASSERT_NE(in, INVALID_HANDLE_VALUE);
        // A buffer as tall as the window, so that what the window shows is all there is.
        SMALL_RECT window{0, 0, 0, 0};
        SetConsoleWindowInfo(out, TRUE, &window);
        SetConsoleScreenBufferSize(out, COORD{columns, rows});
        window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
        SetConsoleWindowInfo(out, TRUE, &window);
        DWORD written = 0;
        FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(columns * rows), COORD{0, 0},
                                    &written);
        SetConsoleCursorPosition(out, COORD{0, 0});

        std::wstring command =
            L"\"" + exe.wstring() + L"\" --firmware \"" + image.wstring() + L"\" " + args;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
        PROCESS_INFORMATION info{};
        const BOOL created = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &info);
        const DWORD error = GetLastError();
        CloseHandle(out);
        CloseHandle(in);
        ASSERT_TRUE(created) << error;
        process = info.hProcess;
        CloseHandle(info.hThread);
    }

    static BOOL WINAPI let_pass(DWORD event) { return event == CTRL_C_EVENT; }

    // The console's visible rows, each without trailing blanks.
    std::vector<std::string> screen() const {
        const HANDLE out =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        std::vector<std::string> rows;
        CONSOLE_SCREEN_BUFFER_INFO buffer{};
        if (out == INVALID_HANDLE_VALUE) return rows;
        if (GetConsoleScreenBufferInfo(out, &buffer)) {
            const SHORT width = buffer.srWindow.Right - buffer.srWindow.Left + 1;
            for (SHORT y = buffer.srWindow.Top; y <= buffer.srWindow.Bottom; ++y) {
                std::wstring cells(static_cast<std::size_t>(width), L' ');
                DWORD read = 0;
                ReadConsoleOutputCharacterW(out, cells.data(), static_cast<DWORD>(width),
                                            COORD{buffer.srWindow.Left, y}, &read);
                cells.resize(read);
                cells.erase(cells.find_last_not_of(L' ') + 1);
                rows.push_back(zemro::utf8_from_utf16(cells));
            }
        }
        CloseHandle(out);
        return rows;
    }

    bool shows(const std::string& text) const {
        for (const std::string& row : screen())
            if (row.find(text) != std::string::npos) return true;
        return false;
    }

    std::string screen_text() const {
        std::string text;
        for (const std::string& row : screen()) text += row + "\n";
        return text;
    }

    DWORD exit_code() const {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return code;
    }

    bool ended() const { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

    fs::path dir, exe, image;
    HANDLE process = nullptr;
    bool attached = false;
};

// Two units written in a console 60 columns wide: when the watch has ended, the console shows the
// last drawing of its screen, each line within the width and none twice, then the table; no
// cursor movement was printed as text.
TEST_F(ConsoleScreen, TheWatchIsDrawnInPlaceOnTheConsole) {
    set("ZEMRO_SIM_UNITS", "2");
    set("ZEMRO_SIM_ARRIVE_EVERY", "0.3");
    start(L"--write --watch --count 2", 60, 20);
    ASSERT_TRUE(wait_for([this] { return ended(); })) << screen_text();
    EXPECT_EQ(exit_code(), 0u) << screen_text();

    const std::vector<std::string> rows = screen();
    const std::string text = screen_text();
    EXPECT_EQ(text.find("[2K"), std::string::npos) << "the console printed the movements:\n"
                                                   << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    // The screen's lines, each within the width less one column: drawn again in place, the
    // counts stand once.
    const std::regex counts(R"(   \d+ written, \d+ failed, \d+ being written)");
    std::size_t drawn = 0;
    for (const std::string& row : rows) {
        if (std::regex_match(row, counts)) ++drawn;
        if (row.starts_with("   image  ") || std::regex_match(row, counts) ||
            row.starts_with("   #1  ") || row.starts_with("   #2  "))
            EXPECT_LE(row.size(), 59u) << row;
    }
    EXPECT_EQ(drawn, 1u) << "the counts were appended, not drawn again in place:\n" << text;
    EXPECT_TRUE(shows("   2 written, 0 failed, 0 being written")) << text;
    EXPECT_TRUE(shows("   #2  sim:unit2:boot  0x01b46f11  written in")) << text;
    EXPECT_TRUE(shows("   #1  sim:unit1:boot  0x01b46f11  written in")) << text;
    EXPECT_TRUE(shows("2 attempts: 2 written, 0 failed.")) << text;
}

// Ctrl+C typed in the console: the first stops taking units, the screen says so, and the write in
// progress finishes; a second ends the program at once, as Ctrl+C does.
TEST_F(ConsoleScreen, CtrlCInTheConsoleStopsTheWatchOnceAndEndsItTwice) {
    set("ZEMRO_SIM_PAUSE_AT_PACKET", "2");
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        fs::remove_all(dir / "state");
        start(L"--write --watch", 100, 16);
        ASSERT_TRUE(wait_for([this] { return fs::exists(dir / "state" / "paused") || ended(); }))
            << screen_text();
        ASSERT_FALSE(ended()) << screen_text();
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
        ASSERT_TRUE(wait_for([this] {
            return shows("   Press Ctrl+C again to end at once.") || ended();
        })) << screen_text();
        EXPECT_TRUE(shows("   Stopping: no new unit is taken; the writes in progress finish."))
            << screen_text();
        ASSERT_FALSE(ended()) << screen_text();
        if (presses == 1) {
            std::ofstream(dir / "state" / "go-on") << "\n";
            ASSERT_TRUE(wait_for([this] { return ended(); })) << screen_text();
            EXPECT_EQ(exit_code(), 0u) << screen_text();
            EXPECT_TRUE(shows("1 attempt: 1 written, 0 failed.")) << screen_text();
        } else {
            // Ended by the system as Ctrl+C ends a program (Wine's status for it is 0), before
            // the table and with the write half done.
            ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
            ASSERT_TRUE(wait_for([this] { return ended(); })) << "a second Ctrl+C did not end it:\n"
                                                              << screen_text();
            EXPECT_FALSE(shows("1 attempt:")) << screen_text();
            EXPECT_FALSE(fs::exists(dir / "state" / "restart")) << "the write went on";
        }
        CloseHandle(process);
        process = nullptr;
    }
}

}  // namespace
