// Runs a program as a separate process with some environment variables changed, and collects
// what it printed and how it ended.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Finished {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `env` entries with a value set the variable; with no value they remove it. The program runs in
// `cwd`, or in this process's folder when it is empty.
Finished run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env,
                     const std::filesystem::path& cwd = {});

// The whole file as bytes in a string; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
