// The whole update from the window: the real Updater on Qt's offscreen platform, the simulated
// unit on a simulated bus, and a real HTTPS update server on 127.0.0.1.
#pragma once

#include "https_test_server.h"
#include "isp.h"
#include "manifest.h"
#include "run_program.h"
#include "sha256.h"
#include "test_dir.h"
#include "window_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace zemro::ui::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using update::json;

// An image of `size` bytes that carries `version` the way the unit's firmware reports it.
inline Bytes firmware_image(const std::string& version, std::size_t size = 20000) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    if (!version.empty()) {
        const std::string marker = "ZEMROFW:" + version;
        std::copy(marker.begin(), marker.end(), image.begin() + 1000);
        image[1000 + marker.size()] = 0;
    }
    return image;
}

inline std::string hex4(const Bytes& data) {
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04x", isp::checksum16(data));
    return sum;
}

inline void write_bytes(const fs::path& p, const Bytes& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

inline void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class UpdateTest : public WindowTest {
protected:
    void SetUp() override {
        for (const char* name :
             {"ZEMRO_SIM_TIMELINE", "ZEMRO_SIM_NO_REPLY", "ZEMRO_SIM_NO_REPLY_PACKET",
              "ZEMRO_SIM_BAD_ECHO", "ZEMRO_SIM_OPEN_FAILS", "ZEMRO_SIM_VANISH_AT_PACKET",
              "ZEMRO_SIM_NEVER_BACK", "ZEMRO_SIM_APP_SILENT", "ZEMRO_SIM_APP_VANISH_AFTER_QUERY",
              "ZEMRO_SIM_TURNAROUND_MS"})
            ::unsetenv(name);
        dir = zemro::test::fresh_test_dir("zemro-e2e");
        state = dir / "unit";
        ::setenv("ZEMRO_SIM_STATE", state.c_str(), 1);
        ::setenv("ZEMRO_SIM_APP_VERSION", "1.1.16", 1);
        ::setenv("ZEMRO_SIM_RESTART_MS", "200", 1);
        ::setenv("ZEMRO_SIM_APP_STREAM_MS", "20", 1);
        test::trust_test_ca();
        server = test::HttpsServer::shared();

        image = firmware_image("1.1.17");
        publish(image, {});
        point_at_server();
        WindowTest::SetUp();
        root->show();
    }

    void TearDown() override {
        WindowTest::TearDown();
        server.reset();
        // No command off the allow list, no write outside APROM: ever.
        EXPECT_FALSE(fs::exists(state / "violations.log")) << read_file(state / "violations.log");
        fs::remove_all(dir);
    }

    // Publishes `published` as firmware 1.1.17; `changes` replace or remove (null) manifest keys.
    void publish(const Bytes& published, const std::map<std::string, json>& changes) {
        write_bytes(server->folder() / "zemro-1.1.17.bin", published);
        json firmware = {{"version", "1.1.17"},
                         {"file", "zemro-1.1.17.bin"},
                         {"size", published.size()},
                         {"url", server->url("/zemro-1.1.17.bin")},
                         {"sha256", sha256_hex(published)},
                         {"checksum", hex4(published)}};
        for (const auto& [key, value] : changes) {
            if (value.is_null())
                firmware.erase(key);
            else
                firmware[key] = value;
        }
        write_text(server->folder() / "latest.json", json{{"firmware", firmware}}.dump(2));
    }

    // The companion application's configuration beside the program names the test server; the
    // windows made from here on look for it there.
    void point_at_server() {
        write_text(dir / "beside" / "WebPages2" / "js" / "update-config.js",
                   "window.ZEMRO_UPDATE_URL = \"" + server->url("/latest.json") + "\";\n");
        setup.dirs.beside = dir / "beside";
        setup.dirs.root = dir / "root";
        setup.dirs.bundle = dir / "bundle";
        // A file in this machine's /etc or the user's folder must not take part.
        setup.dirs.user_config.clear();
        setup.dirs.system_config.clear();
        // Short waits where a test waits for nothing; the steps of the job stay the same.
        setup.times.upgrade_poll = Seconds(0.05);
        setup.times.confirm_wait = Seconds(5);
        setup.times.confirm_pause = Seconds(0.05);
        setup.times.back_pause = Seconds(0.1);
    }

    void make_with(model::WindowArgs args) {
        make(std::move(args));
        root->show();
    }

    // The person puts the unit into upgrade mode, as the steps panel tells them.
    void enter_upgrade_mode() {
        const std::string command =
            "'" ZEMRO_SIM_TOOL "' '" + state.string() + "' upgrade-mode > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    bool status_is(const std::string& text, int limit_ms = 20000) {
        return pump_until([&] { return status_text() == text; }, limit_ms);
    }

    void check_and_expect_offer() {
        btn()->click();
        ASSERT_TRUE(status_is("Firmware 1.1.17 is available. Your unit is on 1.1.16."))
            << status_text();
        ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
        ASSERT_EQ(btn()->text().toStdString(), "Update firmware");
    }

    // Presses "Update firmware" and, once the steps ask for it, enters upgrade mode.
    void update_through_upgrade_mode() {
        btn()->click();
        ASSERT_TRUE(status_is("Put the ZEMRO into upgrade mode using the steps below. This will "
                              "start on its own."))
            << status_text();
        enter_upgrade_mode();
    }

    bool aprom_is(const Bytes& expected) const {
        const std::string aprom = read_file(state / "aprom.bin");
        return aprom == std::string(expected.begin(), expected.end());
    }

    bool nothing_written() const {
        return read_file(state / "packets.log").find("cmd=0xa0") == std::string::npos;
    }

    bool logged(const std::string& line) const {
        return std::ranges::find(w->logged(), line) != w->logged().end();
    }

    fs::path dir, state;
    std::unique_ptr<test::HttpsServer> server;
    Bytes image;
};

}  // namespace zemro::ui::testing
