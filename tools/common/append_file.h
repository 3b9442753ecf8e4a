// A file that lines are added to at its end and never rewritten, for a record that must outlive a
// crash or a power cut: each piece goes out whole, in one write at the end of the file, and is on
// the disk before `append` returns. One implementation per platform (append_file_posix.cpp,
// append_file_windows.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zemro {

class AppendFile {
public:
    // Opens `path` for appending, creating it with the usual access when it is missing; what it
    // holds already stays. A FIFO without a reader is refused rather than waited on. When the
    // file cannot be opened, `open_error` says why as a finished sentence.
    explicit AppendFile(const std::filesystem::path& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    const std::string& open_error() const { return open_error_; }

    // Adds `text` at the end of the file and puts it onto the disk. Returns why that failed, as a
    // finished sentence, or an empty text.
    std::string append(std::string_view text);

private:
    int fd_ = -1;
    std::string open_error_;
};

}  // namespace zemro
