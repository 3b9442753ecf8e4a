// The running firmware: its own stream of reports and its answer to the version query.
#include "sim_library.h"

#include <fstream>
#include <regex>

using namespace simtest;

namespace {

// The reader of the version answer renders bytes 32-126 as text and everything else as dots.
std::string render(const Bytes& report) {
    std::string out;
    for (auto b : report) out += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
    return out;
}

// The search runs on the rendered text, so a match can start anywhere in the report. Unprintable
// bytes count as dots too: 0x31 0x00 0x32 0x00 0x33 renders as 1.2.3 and passes for a version.
bool holds_version(const Bytes& report) {
    static const std::regex version(R"([0-9]+\.[0-9]+\.[0-9]+)");
    return std::regex_search(render(report), version);
}

class RunningFirmware : public SimUnitTest {
protected:
    void SetUp() override {
        SimUnitTest::SetUp();
        // Set after the base SetUp, which unsets the settings listed in SIM_UNIT_SETTINGS.
        setenv("ZEMRO_SIM_APP_STREAM_MS", "10", 1);
    }
};

TEST_F(RunningFirmware, StreamsReportsThatNeverReadAsAVersion) {
    Device app(*lib_, 0x04D8, 0x00CD);
    ASSERT_TRUE(app);
    for (int i = 0; i < 50; ++i) {
        auto got = app.read(500);
        ASSERT_TRUE(got && !got->empty());
        EXPECT_NE((*got)[0], 0xB4);
        EXPECT_FALSE(holds_version(*got)) << render(*got);
    }
}

TEST_F(RunningFirmware, AnswersTheQueryAfterOneMoreStreamedReport) {
    setenv("ZEMRO_SIM_APP_VERSION", "1.1.13", 1);
    Device app(*lib_, 0x04D8, 0x00CD);
    EXPECT_EQ(app.write(version_query()), 65);
    // The report read first must be a streamed one, even though the query was written before the
    // read.
    auto first = app.read(500);
    ASSERT_TRUE(first && !first->empty());
    EXPECT_FALSE(holds_version(*first));
    auto answer = app.read(500);
    ASSERT_TRUE(answer && answer->size() == 64);
    // 0xB4, then the length 6, then the six characters of 1.1.13 in ASCII; the rest of the 64
    // bytes is zero.
    Bytes expected{0xB4, 0x06, 0x31, 0x2E, 0x31, 0x2E, 0x31, 0x33};
    expected.resize(64, 0);
    EXPECT_EQ(*answer, expected);
    EXPECT_NE(read_text(state_file("app.log")).value_or("").find("query"), std::string::npos);
}

TEST_F(RunningFirmware, ReportsTheMarkerInApromOrElseTheConfiguredVersion) {
    EXPECT_EQ(query_version(), "1.1.16");  // nothing in APROM, the default
    setenv("ZEMRO_SIM_APP_VERSION", "1.0.9", 1);
    EXPECT_EQ(query_version(), "1.0.9");

    Bytes image = image_with_version("1.2.10", 400);
    // The temporary stream is destroyed at the end of this statement, which closes the file, so
    // the next query finds the whole image on disk.
    std::ofstream(state_file("aprom.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    // 1.0.9 is still configured here, so the marker has to win over the setting.
    EXPECT_EQ(query_version(), "1.2.10");

    // A marker with no digits after it carries no version.
    std::ofstream(state_file("aprom.bin"), std::ios::binary) << "xxZEMROFW:-yy";
    EXPECT_EQ(query_version(), "1.0.9");
}

TEST_F(RunningFirmware, WritesOtherThanTheQueryGetNoAnswer) {
    Device app(*lib_, 0x04D8, 0x00CD);
    Bytes other(65, 0);
    other[0] = 0x01;
    app.write(other);
    for (int i = 0; i < 5; ++i) {
        auto got = app.read(500);
        ASSERT_TRUE(got && !got->empty());
        EXPECT_NE((*got)[0], 0xB4);
    }
}

}  // namespace
