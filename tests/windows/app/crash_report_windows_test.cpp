// The crash report as a Windows program writes it: TEMP read through the wide-character
// environment (a folder name outside the code page works), UTF-8 text without a byte-order mark
// and with CR LF line ends, the program's folder as a Windows path, an earlier report replaced,
// and the notice in place of the message box, which would wait for a person.
#include "crash_report.h"
#include "platform_text.h"
#include "program_dirs.h"
#include "read_file.h"
#include "scoped_env.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zemro;
using namespace zemro::app;

namespace {

std::vector<std::string> g_notices;
void record_notice(const std::string& text) { g_notices.push_back(text); }

std::string file_text(const fs::path& p) {
    const FileContent file = read_whole_file(p);
    return std::string(file.bytes.begin(), file.bytes.end());
}

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class CrashReportOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Made before TEMP changes: the test folder lies in the system's temporary folder.
        top_ = test::fresh_test_dir("zemro-crash");
        earlier_notice_ = replace_crash_notice(&record_notice);
        g_notices.clear();
    }
    void TearDown() override {
        replace_crash_notice(earlier_notice_);
        fs::current_path(cwd_);
        fs::remove_all(top_);
    }

    fs::path top_;
    fs::path cwd_ = fs::current_path();
    NoticeHook earlier_notice_ = nullptr;
};

TEST_F(CrashReportOnWindows, WritesCrLfUtf8WithWindowsPathsIntoANonAsciiTemp) {
    const fs::path temp = top_ / path_from_utf8("Übungsraum Настройки");
    fs::create_directories(temp);
    const test::ScopedEnv env("TEMP", utf8_from_path(temp));
    const std::vector<std::string> argv = {"C:\\Программы\\zemro-fwupdate.exe", "--demo", "ошибка"};
    const std::string report = "Error report (the first error first):\nruntime_error: boom\n";

    const std::string path = crash_report(report, argv);
    EXPECT_EQ(path, utf8_from_path(temp / CRASH_FILE_NAME));
    EXPECT_EQ(g_notices,
              std::vector<std::string>{
                  "ZEMRO Firmware Update could not start.\n\nDetails were written to\n" + path});

    const std::string text = file_text(temp / CRASH_FILE_NAME);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("ZEMRO Firmware Update did not start.\r\n\r\n", 0), 0u) << "no BOM first";
    // Every line ends in CR LF, and taking the CRs out gives the report's own text.
    std::string without_cr;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] != '\r') without_cr += text[i];
    }
    // The test program runs from the build tree: not frozen, BESIDE the source root.
    const std::string beside = utf8_from_path(program_dirs().beside);
    EXPECT_EQ(without_cr, "ZEMRO Firmware Update did not start.\n"
                          "\n"
                          "argv:   ['C:\\\\Программы\\\\zemro-fwupdate.exe', '--demo', 'ошибка']\n"
                          "frozen: False\n"
                          "beside: " +
                              beside +
                              "\n"
                              "\n"
                              "Error report (the first error first):\n"
                              "runtime_error: boom\n");

    // The folder is a Windows path: a drive, backslashes and no slash.
    ASSERT_GE(beside.size(), 3u);
    EXPECT_EQ(beside.substr(1, 2), ":\\");
    EXPECT_EQ(beside.find('/'), std::string::npos);
}

TEST_F(CrashReportOnWindows, AnEarlierReportIsReplacedAndNothingElseIsLeft) {
    const test::ScopedEnv env("TEMP", utf8_from_path(top_));
    ASSERT_NE(crash_report("first\n", {"prog"}), "");
    const std::string path = crash_report("second\n", {"prog"});
    EXPECT_EQ(path, utf8_from_path(top_ / CRASH_FILE_NAME));
    const std::string text = file_text(top_ / CRASH_FILE_NAME);
    EXPECT_NE(text.find("\r\nsecond\r\n"), std::string::npos);
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_EQ(entries_in(top_), 1u);
}

TEST_F(CrashReportOnWindows, UnsetOrEmptyTempWritesIntoTheCurrentFolder) {
    for (const bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "unset" : "empty");
        const fs::path cwd = top_ / path_from_utf8(unset ? "ungesetzt" : "пусто");
        fs::create_directories(cwd);
        fs::current_path(cwd);
        const test::ScopedEnv env("TEMP", unset ? std::nullopt : std::optional<std::string>(""));
        EXPECT_EQ(crash_report("R\n", {"prog"}), ".\\" + std::string(CRASH_FILE_NAME));
        EXPECT_TRUE(fs::is_regular_file(cwd / CRASH_FILE_NAME));
    }
}

TEST_F(CrashReportOnWindows, NoFileGivesTheBeginningOfTheReportInTheNotice) {
    const std::string long_report = std::string(400, 'a') + "TAIL\n";
    const fs::path blocked = top_ / "blocked";
    fs::create_directories(blocked / CRASH_FILE_NAME / "inside");
    const struct {
        const char* what;
        fs::path temp;
    } cases[] = {{"missing folder", top_ / path_from_utf8("fehlt-ä")},
                 {"folder at the name", blocked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_notices.clear();
        const test::ScopedEnv env("TEMP", utf8_from_path(c.temp));
        EXPECT_EQ(crash_report(long_report, {"prog"}), "");
        EXPECT_EQ(g_notices, std::vector<std::string>{"ZEMRO Firmware Update could not start.\n\n" +
                                                      std::string(400, 'a')});
    }
    EXPECT_FALSE(fs::exists(cases[0].temp));
    EXPECT_EQ(entries_in(blocked), 1u);  // no temporary file left beside the folder
}

// The notice shows 400 characters of the report, not 400 bytes, and never half of one: the
// message box's UTF-16 text holds no replacement sign. Counted here in UTF-16, where a character
// beyond the first plane is a pair of units.
TEST_F(CrashReportOnWindows, NoticeShowsTheFirst400CharactersWhole) {
    // Byte 400 falls inside the four bytes of a 😀, where a cut at a byte would split it.
    std::string report = "Error report\n";
    for (int i = 0; report.size() < 3000; ++i)
        report += "at C:\\Users\\Jürgen\\Настройки €😀 " + std::to_string(i) + "\n";
    const std::wstring wide = utf16_from_utf8(report);
    std::size_t units = 0;
    for (int characters = 0; characters < 400; ++characters)
        units += wide[units] >= 0xD800 && wide[units] <= 0xDBFF ? 2 : 1;
    const std::string expected = utf8_from_utf16(std::wstring_view(wide).substr(0, units));

    const test::ScopedEnv env("TEMP", utf8_from_path(top_ / "missing"));
    EXPECT_EQ(crash_report(report, {"prog"}), "");
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], "ZEMRO Firmware Update could not start.\n\n" + expected);
    EXPECT_EQ(utf16_from_utf8(g_notices[0]).find(L'\xFFFD'), std::wstring::npos);
}

}  // namespace
