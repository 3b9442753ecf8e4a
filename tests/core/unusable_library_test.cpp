// With a HID library that cannot be used, the probes answer "nothing there" without a word, and
// what the library's loading records tells the two kinds apart: no library at all, or one that
// loads but does not start. Each run of this program has one library: on Linux CTest names it in
// ZEMRO_HIDAPI (a file that is not there, or the test library that does not start); on Windows it
// is the build's real hidapi.dll, which does not start under a Wine that lacks a function it needs
// and sees an empty bus where it starts.
#include "hid_library.h"
#include "library_start.h"
#include "platform_text.h"
#include "probes.h"
#include "scoped_env.h"

#ifdef ZEMRO_REAL_HIDAPI_DLL
#include "built_file.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace zemro;
using ::testing::StartsWith;

namespace {

// The library of this run, named in ZEMRO_HIDAPI before anything loads.
fs::path library_of_this_run() {
#ifdef ZEMRO_REAL_HIDAPI_DLL
    const fs::path dll = test::built_file(ZEMRO_REAL_HIDAPI_DLL);
    test::set_environment("ZEMRO_HIDAPI", utf8_from_path(dll));
    return dll;
#else
    return path_from_utf8(environment_value("ZEMRO_HIDAPI").value_or(""));
#endif
}

}  // namespace

// The first use comes from two threads at once, as the watch light's and the write job's polls
// can: the library loads once and both answer.
TEST(UnusableHidLibrary, ProbesAnswerNothingWithoutAWord) {
    const fs::path library = library_of_this_run();
    ASSERT_FALSE(library.empty()) << "ZEMRO_HIDAPI names no library";
    const test::OwnStart own = test::start_on_its_own(library);

    bool other_thread_saw_a_unit = true;
    std::thread other([&] { other_thread_saw_a_unit = update::in_upgrade_mode(); });
    EXPECT_FALSE(update::present());
    other.join();
    EXPECT_FALSE(other_thread_saw_a_unit);

    std::vector<std::string> log;
    EXPECT_EQ(update::running_version([&](const std::string& l) { log.push_back(l); }), "");
    if (own.started) {
        // The library started after all, on an empty bus: the query's open fails and says why.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_THAT(log[0], StartsWith("  could not read the running version: "));
    } else {
        EXPECT_TRUE(log.empty());
    }
}

// What the loading records is what the library itself does: for a missing file the name that
// ZEMRO_HIDAPI gave, for one that does not start its full path and its own reason.
TEST(UnusableHidLibrary, LoadingRecordsWhetherTheLibraryIsThereAndWhyItDidNotStart) {
    const fs::path library = library_of_this_run();
    const test::OwnStart own = test::start_on_its_own(library);
    const hid::LoadStatus& status = hid::load_status();
    EXPECT_EQ(&status, &hid::load_status());
    EXPECT_EQ(hid::api() != nullptr, own.started);
    EXPECT_EQ(status.started(), own.started);
    EXPECT_TRUE(status.chosen);
    if (!own.loaded) {
        EXPECT_EQ(status.outcome, hid::LoadOutcome::absent);
        EXPECT_EQ(path_from_utf8(status.path), library);
        return;
    }
    EXPECT_EQ(status.outcome,
              own.started ? hid::LoadOutcome::started : hid::LoadOutcome::not_starting);
    EXPECT_TRUE(path_from_utf8(status.path).is_absolute()) << status.path;
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(path_from_utf8(status.path), library, ec)) << status.path;
    EXPECT_EQ(status.failure, own.reason);
    if (!own.started) {
        EXPECT_FALSE(status.failure.empty());
    }
}
