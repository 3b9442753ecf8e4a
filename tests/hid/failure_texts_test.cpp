// The bench flasher on the simulated unit when the HID library behaves as hidapi's libusb build
// does: an empty read at once ahead of every reply, and hid_error texts that say nothing.
#include "run_program.h"
#include "sim_env.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FlasherFailureTexts : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zemro::test::fresh_test_dir("zemro-hid-texts");
        image.resize(3000);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 11 + 5);
        std::ofstream(dir / "image.bin", std::ios::binary) << image;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A write on a fresh unit in upgrade mode, with these settings of the unit.
    Finished write(const std::map<std::string, std::string>& settings) {
        const fs::path state = dir / "state";
        fs::remove_all(state);
        auto env = zemro::test::sim_unit_env(state);
        env["ZEMRO_HIDAPI"] = std::nullopt;
        env["LD_LIBRARY_PATH"] = ZEMRO_SIMUNIT_DIR;
        env["ZEMRO_SIM_TIMELINE"] = "boot@0";
        for (const auto& [name, value] : settings) env[name] = value;
        const Finished f = run_program(
            ZEMRO_ISP_EXE, {"--firmware", (dir / "image.bin").string(), "--write"}, env);
        EXPECT_FALSE(fs::exists(state / "violations.log")) << read_file(state / "violations.log");
        aprom = read_file(state / "aprom.bin");
        return f;
    }

    fs::path dir;
    std::string image;
    std::string aprom;
};

// Every reply comes behind an empty read, as zero-length packets do through libusb: the write
// still goes through, none of them taken for a unit that did not answer.
TEST_F(FlasherFailureTexts, WriteGoesThroughEmptyReadsAheadOfEveryReply) {
    const Finished f = write({{"ZEMRO_SIM_EMPTY_READS", "1"}});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_TRUE(aprom == image) << "APROM holds " << aprom.size() << " bytes";
}

// A unit that leaves mid-write is told the same, whatever the library's hid_error says when it
// says nothing: its placeholder, "Success", or any one text it gives for every error alike.
TEST_F(FlasherFailureTexts, UnitLeavingMidWriteIsNamedWhateverTheLibrarySays) {
    for (const char* constant :
         {"hid_error is not implemented yet", "Success", "the same words, whatever happened"}) {
        SCOPED_TRACE(constant);
        const Finished f =
            write({{"ZEMRO_SIM_HID_ERROR", constant}, {"ZEMRO_SIM_VANISH_AT_PACKET", "5"}});
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err,
                  "\nReading from the HID device failed: device 0416:3f00 has left the bus.\n");
    }
}

}  // namespace
