/*
 * Checks which path newest_firmware picks under a root directory, or that it gives nullopt when
 * nothing there qualifies. Each test gets a fresh root, fills vendor/firmware through add() with
 * files of chosen ages and compares the result. The folder is not made in advance, so a test can
 * also ask before it exists.
 */
#include "newest_firmware.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <fstream>

namespace fs = std::filesystem;
using zemro::bench_flasher::newest_firmware;

namespace {

class NewestFirmware : public ::testing::Test {
protected:
    void SetUp() override { root = zemro::test::fresh_test_dir("zemro-newest"); }
    void TearDown() override { fs::remove_all(root); }

    fs::path folder() const { return root / "vendor" / "firmware"; }

    // A file in vendor/firmware with its modification time `age` seconds before a fixed moment.
    fs::path add(const std::string& name, int age) {
        fs::create_directories(folder());
        const fs::path p = folder() / name;
        std::ofstream(p) << name;
        // Set after the temporary stream above has closed, since writing the contents would
        // otherwise renew the time.
        fs::last_write_time(p, base - std::chrono::seconds(age));
        return p;
    }

    fs::path root;
    // Read once per test, so files added with the same age get exactly equal times.
    const fs::file_time_type base = fs::file_time_type::clock::now();
};

TEST_F(NewestFirmware, NothingWithoutTheFolderOrAnImageInIt) {
    EXPECT_EQ(newest_firmware(root), std::nullopt);
    add("notes.txt", 0);
    add("firmware.bin.old", 0);
    EXPECT_EQ(newest_firmware(root), std::nullopt);
    // A file where the folder should be.
    fs::remove_all(root / "vendor");
    fs::create_directories(root / "vendor");
    std::ofstream(folder()) << "x";
    EXPECT_EQ(newest_firmware(root), std::nullopt);
}

TEST_F(NewestFirmware, LatestModificationTimeWinsInAnyLetterCase) {
    add("ZEMRO_1.1.13.bin", 30);
    const fs::path newest = add("ZEMRO_1.1.16.BIN", 10);
    add("ZEMRO_1.1.15.Bin", 20);
    // The newest file of all, so choosing by time alone would fail here.
    add("later.txt", 0);
    EXPECT_EQ(newest_firmware(root), newest);
}

TEST_F(NewestFirmware, EqualTimesGoToTheFirstInListingOrder) {
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) add(name, 5);
    // Listing order is unspecified, so the expected path is read from the folder instead of
    // assuming a.bin.
    const fs::path first = fs::directory_iterator(folder())->path();
    EXPECT_EQ(newest_firmware(root), first);
}

TEST_F(NewestFirmware, AFolderNamedLikeAnImageIsStillACandidate) {
    add("old.bin", 60);
    fs::create_directories(folder() / "new.bin");
    // Made just now it is the newest anyway; the C runtime under MinGW cannot set a folder's time.
#ifndef _WIN32
    fs::last_write_time(folder() / "new.bin", base);
#endif
    EXPECT_EQ(newest_firmware(root), folder() / "new.bin");
}

}  // namespace
