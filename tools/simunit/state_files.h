// The few file operations the state directory is built on, with the guarantees that processes
// sharing the directory rely on. One implementation per platform (state_files_posix.cpp,
// state_files_windows.cpp); every failure ends the process through state_write_failed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zemro::simunit {

// This process's id, to keep temporary names of processes apart.
int process_id();

// Writes `content` into a new file at `path` (replacing any file there), or ends the process.
void write_new_file(const std::filesystem::path& path, const std::string& content);

// Puts the whole file `temp` in place of `path` in one step: readers see the old file or the new
// one, never a mix. On failure `temp` is removed and the process ends.
void move_into_place(const std::filesystem::path& temp, const std::filesystem::path& path);

// Puts `temp` at `path` only when nothing is there yet, in one step, so that of several processes
// racing the first one wins. `temp` is gone afterwards in either case.
void place_unless_present(const std::filesystem::path& temp, const std::filesystem::path& path);

// Appends `line` to the file with a single write, so lines from several processes never
// interleave.
void append_line(const std::filesystem::path& path, const std::string& line);

// APROM's file, open for writes at given offsets while a write to the unit runs.
class ApromFile {
public:
    // Opens (creating it when missing) and sets its size to `size` bytes.
    ApromFile(std::filesystem::path path, std::uint64_t size);
    ~ApromFile();
    ApromFile(const ApromFile&) = delete;
    ApromFile& operator=(const ApromFile&) = delete;

    void write_at(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);

private:
    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

}  // namespace zemro::simunit
