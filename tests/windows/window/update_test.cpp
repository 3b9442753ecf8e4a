// Whole updates through the Win32 window, as a person makes them: the simulated unit's
// hidapi.dll, the real HTTPS test server on 127.0.0.1, the system's own dialogs answered as a
// person answers them, and the window driven by clicks and its own timers.
#include "dialog_answerer.h"
#include "win32_fixture.h"

#include "built_file.h"
#include "https_test_server.h"
#include "isp.h"
#include "manifest.h"
#include "run_program.h"
#include "sha256.h"
#include "sim_env.h"
#include "test_dir.h"
#include "text_helpers.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

namespace zemro::win32::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string UPGRADE_STEPS_STATUS =
    "Put the ZEMRO into upgrade mode using the steps below. This will start on its own.";
const std::string NOT_BRICKED =
    "\n\nThe unit is not bricked. The bootloader is in a separate part of the chip and was not "
    "touched. Put the ZEMRO back into upgrade mode with the six steps above and run this again.";

// An image of `size` bytes that carries `version` the way the unit's firmware reports it.
Bytes firmware_image(const std::string& version, std::size_t size = 20000) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    const std::string marker = "ZEMROFW:" + version;
    std::copy(marker.begin(), marker.end(), image.begin() + 1000);
    image[1000 + marker.size()] = 0;
    return image;
}

void write_bytes(const fs::path& path, const Bytes& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

class UpdateTest : public Win32WindowTest {
protected:
    void SetUp() override {
        dir = test::fresh_test_dir("zemro-win32-update");
        state = dir / "unit";
        // Every setting that the calling shell may have made is cleared first.
        for (const auto& [name, value] : test::sim_unit_env(state)) set_unit(name, value);
        set_unit("ZEMRO_HIDAPI", test::built_file(ZEMRO_SIMUNIT_DLL).string());
        set_unit("ZEMRO_SIM_APP_VERSION", "1.1.16");
        set_unit("ZEMRO_SIM_RESTART_MS", "200");
        set_unit("ZEMRO_SIM_APP_STREAM_MS", "20");
        test::trust_test_ca();
        server = test::HttpsServer::shared();

        image = firmware_image("1.1.17");
        const std::string sum = printf_text("%04x", isp::checksum16(image));
        write_bytes(server->folder() / "zemro-1.1.17.bin", image);
        const update::json manifest = {{"firmware",
                                        {{"version", "1.1.17"},
                                         {"file", "zemro-1.1.17.bin"},
                                         {"size", image.size()},
                                         {"url", server->url("/zemro-1.1.17.bin")},
                                         {"sha256", sha256_hex(image)},
                                         {"checksum", sum}}}};
        std::ofstream(server->folder() / "latest.json", std::ios::binary) << manifest.dump(2);
    }

    void TearDown() override {
        Win32WindowTest::TearDown();
        server.reset();
        // No command off the allow list, no write outside APROM: ever.
        EXPECT_FALSE(fs::exists(state / "violations.log")) << read_file(state / "violations.log");
        fs::remove_all(dir);
    }

    // The window as the program makes it, with the companion application's configuration
    // beside it naming the test server.
    void open_window() {
        const fs::path beside = dir / "beside";
        fs::create_directories(beside / "WebPages2" / "js");
        std::ofstream(beside / "WebPages2" / "js" / "update-config.js")
            << "window.ZEMRO_UPDATE_URL = \"" << server->url("/latest.json") << "\";\n";
        UpdaterSetup setup;
        setup.dirs.beside = beside;
        setup.dirs.root = dir / "root";
        setup.dirs.bundle = dir / "bundle";
        setup.dirs.user_config.clear();
        setup.dirs.system_config.clear();
        setup.times.confirm_wait = Seconds(5);
        setup.times.back_pause = Seconds(0.1);
        setup.first_job = false;
        make({}, std::move(setup));
    }

    bool status_is(const std::string& expected, int limit_ms = 20000) {
        return run_until([&] { return text(ID_STATUS) == expected; }, limit_ms);
    }

    void check_and_expect_offer() {
        click(ID_PRIMARY);
        ASSERT_TRUE(status_is("Firmware 1.1.17 is available. Your unit is on 1.1.16."))
            << text(ID_STATUS);
        ASSERT_TRUE(run_until([&] { return enabled(ID_PRIMARY); }));
        ASSERT_EQ(text(ID_PRIMARY), "Update firmware");
    }

    // The person puts the unit into upgrade mode, as the steps panel tells them.
    void enter_upgrade_mode() {
        const Finished done =
            run_program(test::built_file(ZEMRO_SIM_TOOL), {state.string(), "upgrade-mode"}, {});
        ASSERT_EQ(done.status, 0) << done.err;
    }

    bool aprom_is(const Bytes& expected) const {
        return read_file(state / "aprom.bin") == std::string(expected.begin(), expected.end());
    }

    // A setting of the simulated unit, from here on. Through the C runtime's own environment,
    // which the simulated unit reads its settings from, as well as the system's.
    static void set_unit(const std::string& name, const std::optional<std::string>& value) {
        _putenv_s(name.c_str(), value.value_or("").c_str());  // empty removes it
    }

    fs::path dir, state;
    std::unique_ptr<test::HttpsServer> server;
    Bytes image;
};

TEST_F(UpdateTest, FullUpdateFromCheckToTheUnitReportingTheNewVersion) {
    open_window();
    check_and_expect_offer();
    EXPECT_EQ(text(ID_DEVICE), "1.1.16");
    EXPECT_EQ(text(ID_SERVER), "1.1.17");

    click(ID_PRIMARY);
    ASSERT_TRUE(status_is(UPGRADE_STEPS_STATUS)) << text(ID_STATUS);
    EXPECT_TRUE(visible(ID_STEPS_HEADING));
    EXPECT_FALSE(enabled(ID_PRIMARY));
    EXPECT_FALSE(enabled(ID_FILE));
    enter_upgrade_mode();
    // The watch light, polled by its own timer, sees the bootloader.
    ASSERT_TRUE(run_until([&] { return text(ID_WATCH_TEXT) == "Unit found in upgrade mode."; }));
    ASSERT_TRUE(status_is("Updated. Your ZEMRO is running firmware 1.1.17.", 60000))
        << text(ID_STATUS);
    ASSERT_TRUE(run_until([&] { return enabled(ID_PRIMARY); }));
    EXPECT_EQ(stale_pixels(), 0u) << "a layout left old pixels on the screen";
    EXPECT_TRUE(aprom_is(image));
    EXPECT_EQ(text(ID_DEVICE), "1.1.17");
    EXPECT_EQ(text(ID_PRIMARY), "Check again");
    EXPECT_TRUE(enabled(ID_FILE));
    EXPECT_EQ(SendMessageW(control(ID_BAR), PBM_GETPOS, 0, 0), 1000);
    const std::string log = text(ID_LOG);
    for (const char* line : {"--- writing ---\n", "told the unit to start the new firmware\n",
                             "the unit reports 1.1.17\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// Going back a version: the system's open dialog, then its message box with the warning, both
// answered as a person does; then the write of the older file.
TEST_F(UpdateTest, OlderFileIsChosenConfirmedWithTheWarningAndWritten) {
    open_window();
    check_and_expect_offer();
    const Bytes older = firmware_image("1.1.9");
    const fs::path file = dir / "files" / "fw-V1.1.9.bin";
    write_bytes(file, older);

    {
        DialogAnswerer person({{.file = file.wstring()}, {.file = {}, .button = IDOK}});
        click(ID_FILE);
        const auto seen = person.seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].title, "Choose a firmware file");
        EXPECT_EQ(seen[1].title, "Install a firmware file");
        for (const char* part : {"File:      fw-V1.1.9.bin\n", "On unit:   1.1.16\n",
                                 "Installing: 1.1.9\n", "THIS IS OLDER THAN WHAT IS ON YOUR UNIT."})
            EXPECT_NE(seen[1].text.find(part), std::string::npos) << part << "\n" << seen[1].text;
    }
    ASSERT_TRUE(status_is(UPGRADE_STEPS_STATUS)) << text(ID_STATUS);
    enter_upgrade_mode();
    ASSERT_TRUE(status_is("Updated. Your ZEMRO is running firmware 1.1.9.", 60000))
        << text(ID_STATUS);
    EXPECT_TRUE(aprom_is(older));
}

TEST_F(UpdateTest, CancellingTheWarningChangesNothing) {
    open_window();
    check_and_expect_offer();
    const fs::path file = dir / "files" / "fw-V1.1.9.bin";
    write_bytes(file, firmware_image("1.1.9"));
    const std::string log_before = text(ID_LOG);
    {
        DialogAnswerer person({{.file = file.wstring()}, {.file = {}, .button = IDCANCEL}});
        click(ID_FILE);
        ASSERT_EQ(person.seen().size(), 2u);
    }
    EXPECT_EQ(text(ID_LOG), log_before);
    EXPECT_TRUE(enabled(ID_PRIMARY));
    EXPECT_EQ(text(ID_PRIMARY), "Update firmware");
}

// A unit that leaves the bus part-way through the write: the failure in red, the Details log
// open with the whole report, the bar where the write stopped.
TEST_F(UpdateTest, WriteThatFailsPartWayOpensTheDetails) {
    set_unit("ZEMRO_SIM_VANISH_AT_PACKET", "50");
    open_window();
    check_and_expect_offer();
    click(ID_PRIMARY);
    ASSERT_TRUE(status_is(UPGRADE_STEPS_STATUS)) << text(ID_STATUS);
    enter_upgrade_mode();
    ASSERT_TRUE(run_until([&] { return enabled(ID_PRIMARY) && visible(ID_LOG); }, 30000))
        << text(ID_STATUS);
    const std::string status = text(ID_STATUS);
    ASSERT_GE(status.size(), NOT_BRICKED.size());
    EXPECT_EQ(status.substr(status.size() - NOT_BRICKED.size()), NOT_BRICKED);
    EXPECT_EQ(w->shown().state, update::State::bad);
    EXPECT_EQ(text(ID_TOGGLE), "Hide details");
    EXPECT_EQ(stale_pixels(), 0u) << "a layout left old pixels on the screen";
    EXPECT_NE(text(ID_LOG).find("The error above led to this one:\n"), std::string::npos);
    EXPECT_EQ(SendMessageW(control(ID_BAR), PBM_GETPOS, 0, 0), 1000 * (48 + 56 * 48) / 20000);
    EXPECT_TRUE(visible(ID_BAR) && visible(ID_STEPS_HEADING));
    // The log's end is in view: the report's last line is on screen.
    const LRESULT first = SendMessageW(control(ID_LOG), EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 0);
}

// Save: the system's save dialog proposes the name, asks before replacing a file, and the log is
// written with CR LF line ends and no line break after the last line.
TEST_F(UpdateTest, SaveAsksBeforeReplacingAndWritesCrLf) {
    open_window();
    press_toggle();
    const fs::path file = dir / "saved" / "zemro-firmware-log.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "an earlier log";
    {
        DialogAnswerer person({{.file = file.wstring()}, {.file = {}, .button = IDYES}});
        click(ID_SAVE);
        const auto seen = person.seen();
        ASSERT_EQ(seen.size(), 2u) << "no question before replacing the file";
    }
    const std::string saved = read_file(file);
    EXPECT_EQ(saved.substr(0, 23), "ZEMRO Firmware Update\r\n");
    EXPECT_EQ(saved.find("\n\n"), std::string::npos);
    EXPECT_NE(saved.back(), '\n');
    const std::string log = text(ID_LOG);
    EXPECT_NE(log.find("saved to " + file.string() + "\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace zemro::win32::testing
