// Runs a program as a separate process with some environment variables changed, and collects
// what it printed and how it ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// On Windows, where a console program writes "\r\n" for every "\n" in text mode, `out` and `err`
// hold "\n" in its place, so that tests compare the same text on every platform.
struct Finished {
    int status = -1;  // exit status; -1 when it did not exit normally (a signal, a crash)
    std::string out;
    std::string err;
};

// `env` entries with a value set the variable; with no value they remove it. The program runs in
// `cwd`, or in this process's folder when it is empty.
Finished run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env,
                     const std::filesystem::path& cwd = {});

// A program started in the background; `finish` waits for it and collects what it printed.
struct Started {
    int pid = -1;
#ifdef _WIN32
    void* process = nullptr;  // the process's handle, closed by `finish`
#endif
    std::filesystem::path out_path, err_path;
    std::optional<int> wait_status;  // set once the program has ended
};

// Starts the program as run_program does, without waiting for it.
Started start_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env,
                      const std::filesystem::path& cwd = {});

// Sends Ctrl+C's signal (SIGINT) to the started program. Not available on Windows, where no test
// needs it yet: there it throws std::logic_error.
void interrupt(const Started& started);

// Waits up to `limit` for the started program to end; false when it still runs.
bool ended_within(Started& started, std::chrono::milliseconds limit);

// Waits until the started program ends.
Finished finish(Started& started);

// The whole file as bytes in a string; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
