// Who may read a file written whole, on POSIX: the usual access follows the umask or the file it
// replaces but never passes on a set-user-id, set-group-id or sticky bit; a private file is 0600
// whatever the umask and whatever stood at its name.
#include "write_file.h"

#include "run_program.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zemro;

namespace {

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// A regular file at `p` with exactly `mode`, special bits included.
void place(const fs::path& p, unsigned mode) {
    std::ofstream(p) << "placed";
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    ASSERT_EQ(mode_of(p), mode);
}

class WriteFileAccess : public ::testing::Test {
protected:
    void TearDown() override {
        ::umask(umask_);
        fs::remove_all(dir_);
    }
    // Sets the umask for the rest of the test.
    void with_umask(unsigned mask) { ::umask(mask); }

    const fs::path dir_ = test::fresh_test_dir("zemro-write-access");
    const mode_t umask_ = ::umask(022);
};

TEST_F(WriteFileAccess, UsualFileFollowsTheUmaskOrTheReplacedFileWithoutItsSpecialBits) {
    // clang-format off
    const struct {
        unsigned umask;
        int placed;  // the mode of the file already there; -1 for none
        unsigned written;
    } cases[] = {
        {022, -1,    0644},
        {077, -1,    0600},
        {022, 0640,  0640},
        {077, 0755,  0755},  // the replaced file's choice, not the umask
        {022, 04755, 0755},
        {022, 02750, 0750},
        {022, 01666, 0666},
        {000, 07777, 0777},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << "umask " << c.umask << ", placed " << c.placed);
        const fs::path file = dir_ / "log.txt";
        fs::remove(file);
        if (c.placed >= 0) place(file, static_cast<unsigned>(c.placed));
        with_umask(c.umask);
        EXPECT_EQ(write_whole_file(file, "saved"), "");
        EXPECT_EQ(read_file(file), "saved");
        EXPECT_EQ(mode_of(file), c.written);
    }
}

TEST_F(WriteFileAccess, OwnerOnlyFileIsPrivateWhateverTheUmaskOrTheFileThere) {
    const struct {
        unsigned umask;
        int placed;
    } cases[] = {{000, -1}, {022, -1}, {0277, -1}, {000, 0644}, {000, 07777}, {022, 04755}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << "umask " << c.umask << ", placed " << c.placed);
        const fs::path file = dir_ / "report.txt";
        fs::remove(file);
        if (c.placed >= 0) place(file, static_cast<unsigned>(c.placed));
        with_umask(c.umask);
        EXPECT_EQ(replace_with_new_file(file, "private", NewFileAccess::owner_only), "");
        EXPECT_EQ(read_file(file), "private");
        EXPECT_EQ(mode_of(file), 0600u);
    }
}

}  // namespace
