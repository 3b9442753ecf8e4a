// zemro-isp run as a program on a simulated bench of units, for the production line's tests: a
// folder of the test's own, the unit's state in "state" (unit n in "state/unit<n>"), and a check
// at the end that no unit saw a command off the allow list or a write outside APROM.
#pragma once

#include "built_file.h"
#include "run_program.h"
#include "sim_env.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zemro::test {

using Bytes = std::vector<std::uint8_t>;

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An image of `n` bytes that carries a version marker, as the unit's images do.
inline Bytes image_of(std::size_t n) {
    Bytes image(n);
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::string marker = "ZEMROFW:1.1.17";
    if (n > 1000) std::copy(marker.begin(), marker.end(), image.begin() + 300);
    return image;
}

class BenchProgram : public ::testing::Test {
protected:
    static constexpr int kUnits = 4;  // the most units a test here puts on the bus

    void SetUp() override {
        dir = fresh_test_dir("zemro-line");
        env = sim_unit_env(dir / "state");
#ifdef _WIN32
        // A copy of its own with the simulated unit's hidapi.dll beside it, in a folder whose
        // name holds a space, as under Program Files.
        const std::filesystem::path folder = dir / "ZEMRO Firmware Update";
        std::filesystem::create_directories(folder);
        exe = folder / std::filesystem::path(ZEMRO_ISP_EXE).filename();
        std::filesystem::copy_file(built_file(ZEMRO_ISP_EXE), exe);
        std::filesystem::copy_file(built_file(ZEMRO_SIMUNIT_DLL), folder / "hidapi.dll");
        env["ZEMRO_HIDAPI"] = std::nullopt;
#else
        exe = ZEMRO_ISP_EXE;
        env["LD_LIBRARY_PATH"] = ZEMRO_SIMUNIT_DIR;
        env["ZEMRO_HIDAPI"] = std::nullopt;
#endif
        env["ZEMRO_SIM_TIMELINE"] = "boot@0";
    }

    void TearDown() override {
        // A program that a failed test left running (never seen to end) is ended, so that its
        // folder can go.
        for (Started& program : started_)
            if (!program.wait_status) {
                end_at_once(program);
                finish(program);
            }
        for (int unit = 1; unit <= kUnits; ++unit) {
            const std::filesystem::path violations = unit_state(unit) / "violations.log";
            EXPECT_FALSE(std::filesystem::exists(violations)) << read_file(violations);
        }
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path save(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    Finished run(const std::vector<std::string>& args) const { return run_program(exe, args, env); }
    // Started in the background; ended at the test's end unless it was seen to end
    // (`ended_within`) before.
    Started& start(const std::vector<std::string>& args) {
        return started_.emplace_back(start_program(exe, args, env));
    }

    std::filesystem::path unit_state(int unit) const {
        return unit == 1 ? dir / "state" : dir / "state" / ("unit" + std::to_string(unit));
    }
    std::string aprom(int unit) const { return read_file(unit_state(unit) / "aprom.bin"); }
    std::vector<std::string> packets(int unit) const {
        return lines_of(read_file(unit_state(unit) / "packets.log"));
    }
    static std::string as_text(const Bytes& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }

    // The unit is in upgrade mode from now on, as `zemro-sim STATE upgrade-mode` puts it: its
    // timeline replaced by one that has the bootloader on the bus from the start. Written whole
    // and moved into place, so the unit never reads half of it.
    void put_in_upgrade_mode(int unit) const {
        std::filesystem::create_directories(unit_state(unit));
        const std::filesystem::path temp = unit_state(unit) / "timeline.test";
        std::ofstream(temp) << "boot@0\n";
        std::filesystem::rename(temp, unit_state(unit) / "timeline");
    }
    // A unit paused mid-write (ZEMRO_SIM_PAUSE_AT_PACKET) goes on.
    void go_on(int unit) const { std::ofstream(unit_state(unit) / "go-on") << "\n"; }

    // What the started program printed so far, with "\n" for the "\r\n" of Windows.
    static std::string output_of(const Started& started) {
        std::string text = read_file(started.out_path);
        std::erase(text, '\r');
        return text;
    }
    // Waits until the started program's output holds `text`, for at most 30 s; false when it
    // ended or the time ran out first.
    static bool output_shows(Started& started, const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (output_of(started).find(text) != std::string::npos) return true;
            if (ended_within(started, std::chrono::milliseconds(20)))
                return output_of(started).find(text) != std::string::npos;
        }
        return false;
    }
    // Waits until the file exists, for at most 30 s, or the started program ended.
    static bool file_appears(Started& started, const std::filesystem::path& file) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < limit &&
               !ended_within(started, std::chrono::milliseconds(20))) {
        }
        return std::filesystem::exists(file);
    }

    std::filesystem::path dir;
    std::filesystem::path exe;
    std::map<std::string, std::optional<std::string>> env;

private:
    static void end_at_once(const Started& program) {
#ifdef _WIN32
        TerminateProcess(static_cast<HANDLE>(program.process), 9);
#else
        ::kill(program.pid, SIGKILL);
#endif
    }

    std::list<Started> started_;
};

}  // namespace zemro::test
