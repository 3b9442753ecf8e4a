// Files under folders whose names no single code page holds, as a person's Windows account and
// a translated companion application give them: the bench flasher reads an image named by
// --firmware and finds the newest one under the root, and the update address is read from
// WebPages2 beside the program.
#include "flasher.h"
#include "newest_firmware.h"
#include "platform_text.h"
#include "test_dir.h"
#include "update_address.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace zemro;

namespace {

class UnicodePaths : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = test::fresh_test_dir("zemro-unicode");
        root_ = top_ / path_from_utf8("Übungsraum") / path_from_utf8("Настройки");
    }
    void TearDown() override { fs::remove_all(top_); }

    fs::path put(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    fs::path top_, root_;
};

TEST_F(UnicodePaths, TheBenchFlasherReadsAnImageNamedOnTheCommandLine) {
    const fs::path image = put(root_ / path_from_utf8("прошивка-1.2.bin"), "\x01\x02\x03\x04");
    bench_flasher::FlasherOptions options;
    options.firmware = utf8_from_path(image);  // as the UTF-8 command line hands it over
    std::ostringstream out, err;
    // No HID library: the run ends at the device, after the image was read.
    const int status =
        bench_flasher::run_flasher(options, {.out = out, .err = err, .hid_library = [] {
                                                 return static_cast<const hid::Api*>(nullptr);
                                             }});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str().rfind("firmware\n"
                              "   file      прошивка-1.2.bin\n"
                              "   size      4 bytes\n"
                              "   checksum  000a   <- NuvoISP shows this too\n",
                              0),
              0u)
        << out.str() << err.str();
    EXPECT_EQ(err.str().find("no firmware image"), std::string::npos);
}

TEST_F(UnicodePaths, TheNewestImageUnderTheRootIsFound) {
    put(root_ / "vendor" / "firmware" / path_from_utf8("älter.bin"), "a");
    const fs::path newer = put(root_ / "vendor" / "firmware" / path_from_utf8("新しい.BIN"), "b");
    fs::last_write_time(newer, fs::last_write_time(newer) + std::chrono::hours(1));
    EXPECT_EQ(bench_flasher::newest_firmware(root_), newer);
}

TEST_F(UnicodePaths, TheUpdateAddressIsReadFromWebPages2BesideTheProgram) {
    put(root_ / "WebPages2" / "js" / "update-config.js",
        "window.ZEMRO_UPDATE_URL = \"https://updates.example/latest.json\";\n");
    EXPECT_EQ(update::manifest_url(root_, top_, top_), "https://updates.example/latest.json");
}

}  // namespace
