// Reading a whole file into memory, as the programs do with every file they are given: an image
// the person picks or names, a configuration file beside the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zemro {

// What reading a file gave: its bytes, or why there are none.
struct FileContent {
    std::vector<std::uint8_t> bytes;
    std::string error;  // a finished sentence ("No such file or directory."); empty when read

    bool ok() const { return error.empty(); }
};

// A regular file may grow by this much beyond the size it had when it was opened; a file that
// grows further is refused rather than read without end.
inline constexpr std::size_t READ_GROWTH_MARGIN = 1 << 20;

// Reads the whole file at `path`. Never throws for a file that cannot be read: the reason is in
// `error`. Only regular files are read: a FIFO, a device or a folder is refused before a byte is
// read, and opening it never waits for a writer.
FileContent read_whole_file(const std::filesystem::path& path);

}  // namespace zemro
