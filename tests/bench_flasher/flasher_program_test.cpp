// zemro-isp run as a program on the simulated unit.
#include "built_file.h"
#include "flasher_command.h"
#include "library_start.h"
#include "platform_text.h"
#include "recovery_text.h"
#include "run_program.h"
#include "sim_env.h"
#include "test_dir.h"
#include "text_helpers.h"
#include "unstartable_hidapi.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

using zemro::test::built_file;

// Copies the program into `folder`. On Windows a hidapi.dll goes beside it, where Windows looks
// first: the simulated unit's, or the build's of `hidapi_dll`, or none for nullptr. On Linux the
// environment's LD_LIBRARY_PATH finds the simulated unit.
#ifdef _WIN32
fs::path install_program(const fs::path& folder, const char* hidapi_dll = ZEMRO_SIMUNIT_DLL) {
#else
fs::path install_program(const fs::path& folder) {
#endif
    fs::create_directories(folder);
    const fs::path exe = folder / fs::path(ZEMRO_ISP_EXE).filename();
    fs::copy_file(built_file(ZEMRO_ISP_EXE), exe);
#ifdef _WIN32
    if (hidapi_dll) fs::copy_file(built_file(hidapi_dll), folder / "hidapi.dll");
#endif
    return exe;
}

// The command by which the program at `exe` names itself in its messages: on Windows its full
// path, which people copy. Every copy here lies in a folder whose name holds a space, as under
// Program Files, so the path stands in double quotes.
std::string command_of([[maybe_unused]] const fs::path& exe) {
#ifdef _WIN32
    return "\"" + zemro::utf8_from_path(exe) + "\"";
#else
    return "zemro-isp";
#endif
}

const char* const kNoImage = "no firmware image. Put one in vendor/firmware or pass --firmware.\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An image of `n` bytes that carries a version marker, as the unit's images do.
Bytes image_of(std::size_t n) {
    Bytes image(n);
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
    const std::string marker = "ZEMROFW:1.1.17";
    if (n > 1000) std::copy(marker.begin(), marker.end(), image.begin() + 512);
    return image;
}

// 31 bytes of 0xFF and one of 60: they sum to 0x1f1d.
Bytes image_summing_1f1d() {
    Bytes image(31, 0xFF);
    image.push_back(60);
    return image;
}

class FlasherProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zemro::test::fresh_test_dir("zemro-isp");
        // Nothing from the calling shell may change the unit's behaviour.
        env = zemro::test::sim_unit_env(dir / "state");
#ifdef _WIN32
        // Each test runs its own copy, so the build's zemro-isp.exe has no hidapi.dll beside it.
        exe = install_program(dir / "ZEMRO Firmware Update");
#else
        exe = ZEMRO_ISP_EXE;
        env["LD_LIBRARY_PATH"] = ZEMRO_SIMUNIT_DIR;
#endif
        // Set only for the run on the system's HID library.
        env["ZEMRO_HIDAPI"] = std::getenv("ZEMRO_HIDAPI")
                                  ? std::optional<std::string>(std::getenv("ZEMRO_HIDAPI"))
                                  : std::nullopt;
        env["ZEMRO_SIM_TIMELINE"] = "boot@0";
    }

    void TearDown() override {
        const fs::path violations = dir / "state" / "violations.log";
        EXPECT_FALSE(fs::exists(violations)) << read_file(violations);
        fs::remove_all(dir);
    }

    fs::path save(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    Finished run(const std::vector<std::string>& args) { return run_program(exe, args, env); }

    // Packets the simulated bootloader received, one line each.
    std::size_t packets_received() const {
        return lines_of(read_file(dir / "state" / "packets.log")).size();
    }

    fs::path dir;
    fs::path exe;  // the program that `run` starts
    std::map<std::string, std::optional<std::string>> env;
};

TEST_F(FlasherProgram, FullWriteLeavesTheImageInApromAndStartsIt) {
    const Bytes image = image_of(208660);
    const fs::path file = save("zemro-1.1.17.bin", image);
    unsigned total = 0;
    for (auto b : image) total += b;
    const std::string sum = zemro::printf_text("%04x", total & 0xFFFF);

    const Finished f = run({"--firmware", file.string(), "--expect-checksum", sum, "--write"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");

    const std::vector<std::string> lines = lines_of(f.out);
    ASSERT_EQ(lines.size(), 17u) << f.out;
    const std::vector<std::string> head = {
        "firmware",
        "   file      zemro-1.1.17.bin",
        "   size      208660 bytes",
        std::string("   checksum  ") + sum + "   <- NuvoISP shows this too",
        "   verified against --expect-checksum",
        "opened 0416:3f00",
        "",
        "unit",
        "   device id     0x01b46f11",
        "   bootloader    0x32",
        "",
        "writing 208660 bytes to APROM. Do not disconnect anything.",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), head);

    // The percentage line: redrawn in place once per whole percent, 0 to 100, each drawing
    // showing the bytes done after the packet that reached that percentage.
    std::vector<std::string> drawings;
    std::istringstream percent(lines[12]);
    for (std::string d; std::getline(percent, d, '\r');) drawings.push_back(d);
    ASSERT_EQ(drawings.size(), 102u) << "expected 101 redraws";
    EXPECT_EQ(drawings[0], "");
    EXPECT_EQ(drawings[1], "     0%      48 / 208660 bytes");
    EXPECT_EQ(drawings[2], "     1%    2120 / 208660 bytes");
    EXPECT_EQ(drawings[101], "   100%  208660 / 208660 bytes");
    // Each whole percent once, in order; the packet that reaches 50% has 104376 bytes done
    // (48 + 56 x 1863), the one that reaches 99% 206576.
    for (int p = 0; p <= 100; ++p)
        EXPECT_TRUE(drawings[static_cast<std::size_t>(p) + 1].starts_with(
            zemro::printf_text("   %3d%%  ", p)))
            << drawings[static_cast<std::size_t>(p) + 1];
    EXPECT_EQ(drawings[51], "    50%  104376 / 208660 bytes");
    EXPECT_EQ(drawings[100], "    99%  206576 / 208660 bytes");

    EXPECT_TRUE(std::regex_match(lines[13], std::regex(R"(   done in \d+\.\ds)"))) << lines[13];
    EXPECT_EQ(lines[14], "   told the unit to start the new firmware.");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(
        lines[16],
        "Power-cycle it WITHOUT holding the button, and check the version the software reports.");

    const std::string aprom = read_file(dir / "state" / "aprom.bin");
    ASSERT_GE(aprom.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(),
                           reinterpret_cast<const std::uint8_t*>(aprom.data())));
    EXPECT_TRUE(fs::exists(dir / "state" / "restart")) << "the start of APROM never arrived";
    EXPECT_EQ(packets_received(), 4u + 3727u + 1u);
}

TEST_F(FlasherProgram, DryRunReadsTheUnitAndWritesNothing) {
    const fs::path file = save("candidate.bin", image_summing_1f1d());
    const Finished f = run({"--firmware", file.string()});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(f.out, "firmware\n"
                     "   file      candidate.bin\n"
                     "   size      32 bytes\n"
                     "   checksum  1f1d   <- NuvoISP shows this too\n"
                     "opened 0416:3f00\n"
                     "\n"
                     "unit\n"
                     "   device id     0x01b46f11\n"
                     "   bootloader    0x32\n"
                     "\n"
                     "DRY RUN. Connected, read the unit, wrote nothing.\n"
                     "Add --write to flash. Recommended:\n"
                     "   " +
                         command_of(exe) + " --firmware " + zemro::isp::shell_word(file.string()) +
                         " --expect-checksum 1f1d --write\n");
}

// Runs `command` as the person's shell runs a line pasted into it, in `cwd`: POSIX sh on Linux
// (with the program's folder on PATH, as an installed one is), the command prompt on Windows.
Finished run_in_shell(const std::string& command,
                      std::map<std::string, std::optional<std::string>> env, const fs::path& cwd) {
#ifdef _WIN32
    // A batch file holds the line as typed; "@" keeps the prompt from echoing it.
    std::ofstream(cwd / "write.cmd") << "@" << command << "\r\n";
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return run_program(fs::path(system) / "cmd.exe", {"/d", "/c", "write.cmd"}, env, cwd);
#else
    const char* path = std::getenv("PATH");
    env["PATH"] =
        fs::path(ZEMRO_ISP_EXE).parent_path().string() + (path ? ":" + std::string(path) : "");
    return run_program("/bin/sh", {"-c", command}, env, cwd);
#endif
}

// The command a dry run recommends, run as printed in the person's shell from the same folder,
// writes the image that the dry run read to the units it reached, for every way of choosing them:
// an image named relatively, with characters the shell takes for its own; the ids in other
// spellings; a bench of units.
TEST_F(FlasherProgram, TheRecommendedCommandRunAsPrintedWritesWhatTheDryRunChecked) {
#ifdef _WIN32
    const std::string name = "images\\new & old (1).bin";
#else
    const std::string name = "images/it's $new (1).bin";
#endif
    fs::create_directories(dir / "images");
    const Bytes image = image_of(3000);
    save(name, image);
    const struct {
        std::vector<std::string> options;
        int units;
        std::string repeated;  // what the command says of them
    } cases[] = {
        {{"--firmware", name}, 1, " --firmware " + zemro::isp::shell_word(name)},
        {{"--firmware=" + name, "--vid", "1046", "--pid=0X3F00"}, 1, " --vid 0x0416 --pid 0x3f00"},
        {{"--all", "--firmware", name}, 2, " --all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back());
        fs::remove_all(dir / "state");
        env["ZEMRO_SIM_UNITS"] = std::to_string(c.units);
        const Finished dry = run_program(exe, c.options, env, dir);
        ASSERT_EQ(dry.status, 0) << dry.out << dry.err;
        const std::string lead = "Recommended:\n   ";
        const std::size_t at = dry.out.rfind(lead);
        ASSERT_NE(at, std::string::npos) << dry.out;
        const std::string command =
            dry.out.substr(at + lead.size(), dry.out.size() - at - lead.size() - 1);
        EXPECT_TRUE(command.starts_with(command_of(exe) + " --firmware ")) << command;
        EXPECT_NE(command.find(c.repeated), std::string::npos) << command;
        ASSERT_FALSE(fs::exists(dir / "state" / "aprom.bin")) << "the dry run wrote";

        const Finished written = run_in_shell(command, env, dir);
        ASSERT_EQ(written.status, 0) << command << "\n" << written.out << written.err;
        for (int unit = 1; unit <= c.units; ++unit) {
            const fs::path state =
                unit == 1 ? dir / "state" : dir / "state" / ("unit" + std::to_string(unit));
            EXPECT_EQ(read_file(state / "aprom.bin"), std::string(image.begin(), image.end()))
                << "unit " << unit << " does not hold the image";
            EXPECT_TRUE(fs::exists(state / "restart")) << "unit " << unit << " was not started";
        }
    }
}

TEST_F(FlasherProgram, EmptyImageIsOnePacketAtZeroPercent) {
    const fs::path file = save("empty.bin", {});
    const Finished f = run({"--firmware", file.string(), "--write"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("writing 0 bytes to APROM. Do not disconnect anything.\n"
                         "\r     0%       0 / 0 bytes\n   done in "),
              std::string::npos)
        << f.out;
    EXPECT_NE(f.out.find("   told the unit to start the new firmware.\n"), std::string::npos);
}

TEST_F(FlasherProgram, IdsInEveryAcceptedFormOpenTheSameDevice) {
    const fs::path file = save("x.bin", image_summing_1f1d());
    for (const std::vector<std::string>& ids :
         {std::vector<std::string>{"--vid", "0x0416", "--pid", "0x3F00"},
          {"--vid", "1046", "--pid", "16128"},
          {"--vid", "0", "--pid", ""},
          {"--vid=0o2026", "--pid=0b11111100000000"},
          {"--vid=", "--pid="}}) {
        std::vector<std::string> args = {"--firmware", file.string()};
        args.insert(args.end(), ids.begin(), ids.end());
        const Finished f = run(args);
        EXPECT_EQ(f.status, 0) << ids[1] << "\n" << f.err;
        EXPECT_NE(f.out.find("\nopened 0416:3f00\n"), std::string::npos) << f.out;
    }
}

TEST_F(FlasherProgram, DecimalIdWithLeadingZeroIsRefusedBeforeAnyDeviceWork) {
    const fs::path file = save("x.bin", image_summing_1f1d());
    const Finished f = run({"--firmware", file.string(), "--vid", "0416"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("\"0416\""), std::string::npos) << f.err;
    EXPECT_TRUE(f.err.ends_with(".\n")) << f.err;
    EXPECT_EQ(f.out.find("opened"), std::string::npos);
    EXPECT_EQ(packets_received(), 0u);
}

#ifndef _WIN32
// An image that opens but cannot be read ends the run with the reason, before the firmware block
// or any device work; one that is not a regular file is no image at all, and is never waited on.
TEST_F(FlasherProgram, ImageThatCannotBeReadEndsTheRunBeforeAnyDeviceWork) {
    const fs::path fifo = dir / "fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Every read of it fails; root may open it, others may not.
    const std::string reason = ::geteuid() == 0 ? "Invalid argument." : "Permission denied.";
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {"/proc/self/clear_refs",
         "Could not read the firmware image /proc/self/clear_refs: " + reason + "\n"},
        {fifo.string(), kNoImage},
        {"/dev/zero", kNoImage},
    };
    // clang-format on
    for (const auto& [file, err] : cases) {
        const Finished f = run({"--firmware", file, "--write"});
        EXPECT_EQ(f.status, 1) << file;
        EXPECT_EQ(f.err, err);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(packets_received(), 0u);
    }
}
#endif

TEST_F(FlasherProgram, ExpectedChecksumIsVerifiedOrTheWriteRefusedWithoutOpeningTheDevice) {
    const fs::path file = save("x.bin", image_summing_1f1d());

    Finished f = run({"--firmware", file.string(), "--expect-checksum", "1F1D"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_NE(
        f.out.find("<- NuvoISP shows this too\n   verified against --expect-checksum\nopened"),
        std::string::npos)
        << f.out;
    fs::remove_all(dir / "state");

    for (const bool write : {false, true}) {
        std::vector<std::string> args = {"--firmware", file.string(), "--expect-checksum",
                                         "0x1f1e"};
        if (write) args.push_back("--write");
        f = run(args);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err,
                  "REFUSING TO WRITE: this image sums to 1f1d, not 1f1e. Wrong or damaged file.\n");
        EXPECT_EQ(f.out.find("verified"), std::string::npos);
        EXPECT_EQ(f.out.find("opened"), std::string::npos);
        EXPECT_EQ(packets_received(), 0u) << "the device was used";
    }
}

TEST_F(FlasherProgram, NoBootloaderListsTheBusAndGivesTheRecoveryText) {
    env["ZEMRO_SIM_TIMELINE"] = "none@0";
    env["ZEMRO_SIM_EXTRA_DEVICES"] =
        "046d:c52b:Logitech:USB Receiver;046d:c52b:Logitech:USB Receiver;1234:5678:-:;"
        "abcd:0001:Bad\x1b[2JCo:Pro\rduct";
    const fs::path file = save("x.bin", image_summing_1f1d());
    const Finished f = run({"--firmware", file.string(), "--write"});
    EXPECT_EQ(f.status, 1);
    // A device's own strings come with their control characters replaced.
    EXPECT_EQ(f.out, "firmware\n"
                     "   file      x.bin\n"
                     "   size      32 bytes\n"
                     "   checksum  1f1d   <- NuvoISP shows this too\n"
                     "no device at 0416:3f00. Every HID device currently attached:\n"
                     "   046d:c52b  Logitech USB Receiver\n"
                     "   1234:5678  ? ?\n"
                     "   abcd:0001  Bad\xEF\xBF\xBD[2JCo Pro\xEF\xBF\xBD"
                     "duct\n");
    EXPECT_EQ(f.err,
              std::string("\n") + zemro::test::recovery_text_0416_3f00(command_of(exe)) + "\n");
}

// Nothing at all on the bus: an empty listing, then the recovery text. Also run on the system's
// HID library (real_hid.), which sees an empty bus on a machine without the unit.
TEST_F(FlasherProgram, EmptyBusGivesAnEmptyListingAndTheRecoveryText) {
    env["ZEMRO_SIM_TIMELINE"] = "none@0";
    env["ZEMRO_SIM_EXTRA_DEVICES"] = "";
    const fs::path file = save("x.bin", image_summing_1f1d());
    const Finished f = run({"--firmware", file.string(), "--write"});
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(f.out.ends_with("checksum  1f1d   <- NuvoISP shows this too\n"
                                "no device at 0416:3f00. Every HID device currently attached:\n"))
        << f.out;
    EXPECT_EQ(f.err,
              std::string("\n") + zemro::test::recovery_text_0416_3f00(command_of(exe)) + "\n");
}

TEST_F(FlasherProgram, UnitLeavingDuringTheWriteEndsTheRunAndThePercentageLine) {
    env["ZEMRO_SIM_VANISH_AT_PACKET"] = "3";
    const fs::path file = save("x.bin", image_of(5000));
    const Finished f = run({"--firmware", file.string(), "--write"});
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(f.out.ends_with("\r     0%      48 / 5000 bytes\r     2%     104 / 5000 bytes"))
        << f.out;
    ASSERT_FALSE(f.err.empty());
    EXPECT_EQ(f.err.front(), '\n');
    EXPECT_EQ(f.out.find("told the unit"), std::string::npos);
}

// What follows the first line of the message about a HID library that cannot be used.
#ifdef _WIN32
const char* const kLibraryAdvice =
    "It ships with this program:\n"
    "    Reinstall the program, which puts hidapi.dll beside it.\n"
#else
const char* const kLibraryAdvice =
    "Install it with:\n"
    "    sudo apt-get install libhidapi-hidraw0\n"
#endif
    "On Windows, put \"hidapi.dll\" beside the program: it is not looked for anywhere else.\n";

// What ends the message about a library that is there but cannot be used, named in ZEMRO_HIDAPI
// or not. No install advice: installing would not help.
std::string unusable_tail(bool chosen) {
    return std::string("\nNo USB device can be reached without it.\n") +
           (chosen ? "ZEMRO_HIDAPI names this file; remove it to use the installed library.\n"
                   : "");
}

// The message about a library that loaded but did not start: its file, as the program found it,
// and the library's own reason, quoted.
void expect_not_starting(const std::string& err, const fs::path& library, const std::string& reason,
                         bool chosen) {
    const std::string head = "\nThe HID library ";
    const std::string tail = " was found but could not start: ";
    ASSERT_EQ(err.rfind(head, 0), 0u) << err;
    const std::size_t at = err.find(tail);
    ASSERT_NE(at, std::string::npos) << err;
    const fs::path named = zemro::path_from_utf8(err.substr(head.size(), at - head.size()));
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(named, library, ec)) << named << " is not " << library;
    EXPECT_EQ(err.substr(at + tail.size()),
              reason + (reason.ends_with('.') ? "" : ".") + unusable_tail(chosen));
}

// How the HID library stands once the device is needed: not there, there but not starting (the
// message names its file and quotes its reason), or started, on an empty bus here. Whether a
// library starts is asked of the library itself first, so a Wine that can start the real
// hidapi.dll makes that case an empty bus. The image is read and summed first in every case.
TEST_F(FlasherProgram, HidLibraryMissingNotStartingOrStartedWhenTheDeviceIsNeeded) {
    const fs::path file = save("x.bin", image_summing_1f1d());
    struct Case {
        const char* what;
        fs::path program;
        std::optional<std::string> chosen;  // ZEMRO_HIDAPI
        fs::path library;                   // the file the program is to load; empty for none
    };
#ifdef _WIN32
    const fs::path alone = install_program(dir / "no library", nullptr);
    const fs::path with_real = install_program(dir / "real library", ZEMRO_REAL_HIDAPI_DLL);
    const fs::path real = built_file(ZEMRO_REAL_HIDAPI_DLL);
    const Case cases[] = {
        {"no hidapi.dll anywhere", alone, std::nullopt, {}},
        {"ZEMRO_HIDAPI names a missing file",
         exe,
         (dir / "nonexistent" / "hidapi.dll").string(),
         {}},
        {"the real hidapi.dll beside the program", with_real, std::nullopt,
         with_real.parent_path() / "hidapi.dll"},
        {"the real hidapi.dll named in ZEMRO_HIDAPI", alone, real.string(), real},
    };
#else
    const Case cases[] = {
        {"ZEMRO_HIDAPI names a missing file", exe, "/nonexistent/libhidapi.so", {}},
        {"a library that does not start", exe, ZEMRO_UNSTARTABLE_HIDAPI, ZEMRO_UNSTARTABLE_HIDAPI},
        {"the system's library", exe, ZEMRO_REAL_HIDAPI, ZEMRO_REAL_HIDAPI},
    };
    // The library of the middle case is what it claims to be.
    EXPECT_EQ(zemro::test::start_on_its_own(ZEMRO_UNSTARTABLE_HIDAPI).reason,
              zemro::test::UNSTARTABLE_REASON);
#endif
    const std::string summed = "   checksum  1f1d   <- NuvoISP shows this too\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env["ZEMRO_HIDAPI"] = c.chosen;
        const Finished f = run_program(c.program, {"--firmware", file.string()}, env);
        EXPECT_EQ(f.status, 1);
        const zemro::test::OwnStart own =
            c.library.empty() ? zemro::test::OwnStart{} : zemro::test::start_on_its_own(c.library);
        if (!own.loaded && c.chosen) {
            // Not "install it": the person named a file that is not there.
            EXPECT_TRUE(f.out.ends_with(summed)) << f.out;
            EXPECT_EQ(f.err, "\nThe HID library that ZEMRO_HIDAPI names, " + *c.chosen +
                                 ", does not exist.\nNo USB device can be reached without it.\n"
                                 "ZEMRO_HIDAPI names this file; remove it to use the installed "
                                 "library.\n");
        } else if (!own.loaded) {
            EXPECT_TRUE(f.out.ends_with(summed)) << f.out;
            EXPECT_EQ(f.err, std::string("\nThe HID library (hidapi) is not installed, so no USB "
                                         "device can be reached.\n") +
                                 kLibraryAdvice);
        } else if (!own.started) {
            EXPECT_TRUE(f.out.ends_with(summed)) << f.out;
            EXPECT_FALSE(own.reason.empty()) << "the library gives no reason of its own";
            expect_not_starting(f.err, c.library, own.reason, c.chosen.has_value());
        } else {
            EXPECT_TRUE(f.out.ends_with(summed +
                                        "no device at 0416:3f00. Every HID device currently "
                                        "attached:\n"))
                << f.out;
            EXPECT_EQ(f.err, std::string("\n") +
                                 zemro::test::recovery_text_0416_3f00(command_of(c.program)) +
                                 "\n");
        }
    }
}

// A library that is there but cannot be used is told from one that is not there: the message
// names the file and quotes the system's own reason for not loading it, or names the function
// that is missing, and gives no install advice. A reason that says nothing ("Success") is no
// reason. Each library is named in ZEMRO_HIDAPI; the image is read and summed first every time.
TEST_F(FlasherProgram, HidLibraryThatCannotBeUsedSaysWhy) {
    const fs::path file = save("x.bin", image_summing_1f1d());
    const fs::path text = dir / "hidapi.txt";
    std::ofstream(text) << std::string(40, '#') << "\nThis is a note, not a library.\n"
                        << std::string(40, '#') << "\n";
    // Each test library alone in a folder of its own, away from what it may need.
    const auto alone = [this](const char* built, const char* name) {
        const fs::path copy = dir / "alone" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(built_file(built), copy, fs::copy_options::overwrite_existing);
        return copy;
    };
    struct Case {
        const char* what;
        fs::path library;
        std::string first;   // the message's first line, up to the reason
        std::string reason;  // the reason quoted, to the end of the first line; empty: any reason
    };
#ifdef _WIN32
    const fs::path dependent = alone(ZEMRO_HIDAPI_NEEDS_DEPENDENCY, "hidapi-needs.dll");
    const fs::path no_open_path = alone(ZEMRO_HIDAPI_WITHOUT_OPEN_PATH, "hidapi-old.dll");
    const fs::path success = alone(ZEMRO_HIDAPI_SAYS_SUCCESS, "hidapi-success.dll");
    // This toolchain builds no 32-bit DLL: the simulated unit's, marked as one for an x86 machine.
    const fs::path x86 = alone(ZEMRO_SIMUNIT_DLL, "hidapi-x86.dll");
    {
        std::fstream pe(x86, std::ios::in | std::ios::out | std::ios::binary);
        std::uint32_t at = 0;
        pe.seekg(0x3C);
        pe.read(reinterpret_cast<char*>(&at), sizeof at);
        pe.seekp(at + 4);  // the machine, just after "PE\0\0"
        const char i386[] = {'\x4c', '\x01'};
        pe.write(i386, 2);
        ASSERT_TRUE(pe.good());
    }
    const Case cases[] = {
        {"a text file", text, "could not be loaded: ", ""},
        {"a DLL for another machine", x86, "could not be loaded: ", ""},
        {"a library whose dependency is missing", dependent, "could not be loaded: ", ""},
        {"a library without hid_open_path", no_open_path,
         "cannot be used: it has no function hid_open_path, so it is not hidapi or too old a "
         "version of it.",
         "-"},
        {"a library whose reason is Success", success,
         "was found but could not start, and it gave no reason.", "-"},
    };
#else
    const fs::path dependent = alone(ZEMRO_HIDAPI_NEEDS_DEPENDENCY, "libhidapi-needs.so");
    const Case cases[] = {
        {"a text file", text, "could not be loaded: ", "invalid ELF header."},
        {"a library whose dependency is missing", dependent, "could not be loaded: ",
         "libzemro-test-dependency.so: cannot open shared object file: No such file or "
         "directory."},
        {"a library without hid_open_path", ZEMRO_HIDAPI_WITHOUT_OPEN_PATH,
         "cannot be used: it has no function hid_open_path, so it is not hidapi or too old a "
         "version of it.",
         "-"},
        {"a library whose reason is Success", ZEMRO_HIDAPI_SAYS_SUCCESS,
         "was found but could not start, and it gave no reason.", "-"},
    };
#endif
    const std::string summed = "   checksum  1f1d   <- NuvoISP shows this too\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env["ZEMRO_HIDAPI"] = zemro::utf8_from_path(c.library);
        const Finished f = run({"--firmware", file.string(), "--write"});
        EXPECT_EQ(f.status, 1);
        EXPECT_TRUE(f.out.ends_with(summed)) << f.out;
        // "\nThe HID library <file> <first><reason>" and the tail, the file being the one named.
        const std::string head = "\nThe HID library ";
        const std::size_t at = f.err.find(" " + c.first);
        ASSERT_EQ(f.err.rfind(head, 0), 0u) << f.err;
        ASSERT_NE(at, std::string::npos) << f.err;
        std::error_code ec;
        const fs::path named = zemro::path_from_utf8(f.err.substr(head.size(), at - head.size()));
        EXPECT_TRUE(fs::equivalent(named, c.library, ec)) << named << " is not " << c.library;
        const std::size_t line_end = f.err.find('\n', 1);
        const std::string reason =
            f.err.substr(at + 1 + c.first.size(), line_end - at - 1 - c.first.size());
        if (c.reason == "-")
            EXPECT_EQ(reason, "");
        else if (c.reason.empty())
            EXPECT_GT(reason.size(), 1u) << "no reason quoted: " << f.err;
        else
            EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(f.err.substr(line_end), unusable_tail(true));
        EXPECT_EQ(f.err.find("install"), f.err.find("installed library")) << f.err;
    }
}

#ifdef _WIN32
// hidapi.dll is taken from beside the program only: one in the current folder or in a folder on
// PATH, where anyone could have put it, is never loaded, and the program says that it has none.
TEST_F(FlasherProgram, HidapiDllOnlyFromBesideTheProgram) {
    const fs::path file = save("x.bin", image_summing_1f1d());
    const fs::path program = install_program(dir / "program", nullptr);
    const fs::path planted = dir / "planted";
    fs::create_directories(planted);
    fs::copy_file(built_file(ZEMRO_SIMUNIT_DLL), planted / "hidapi.dll");
    env["ZEMRO_HIDAPI"] = std::nullopt;
    env["PATH"] =
        zemro::utf8_from_path(planted) + ";" + zemro::environment_value("PATH").value_or("");
    const Finished f = run_program(program, {"--firmware", file.string(), "--write"}, env, planted);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, std::string("\nThe HID library (hidapi) is not installed, so no USB device "
                                 "can be reached.\n") +
                         kLibraryAdvice);
    EXPECT_EQ(packets_received(), 0u);
    EXPECT_FALSE(fs::exists(dir / "state" / "aprom.bin"));
}
#endif

#ifdef _WIN32
// ZEMRO_HIDAPI names the library in place of the one beside the program, and like the unit's
// state folder it may lie in a folder whose name holds letters outside the system's code page.
TEST_F(FlasherProgram, LibraryAndStateFolderWithAnyLettersInTheirNames) {
    const fs::path file = save("x.bin", image_summing_1f1d());
    const fs::path alone = install_program(dir / "no library", nullptr);
    const fs::path library = dir / fs::path(u8"Bibliothèque Ωμέγα") / "hidapi.dll";
    fs::create_directories(library.parent_path());
    fs::copy_file(built_file(ZEMRO_SIMUNIT_DLL), library);
    const fs::path state = dir / fs::path(u8"état ünï");
    env["ZEMRO_HIDAPI"] = reinterpret_cast<const char*>(library.u8string().c_str());
    env["ZEMRO_SIM_STATE"] = reinterpret_cast<const char*>(state.u8string().c_str());

    const Finished f = run_program(alone, {"--firmware", file.string(), "--write"}, env);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("\nopened 0416:3f00\n"), std::string::npos) << f.out;
    EXPECT_EQ(read_file(state / "aprom.bin"), std::string(31, '\xff') + '\x3c');
}
#endif

TEST_F(FlasherProgram, CommandLineErrorsEndWithStatus2AndHelpWith0) {
    // With a good image at hand, so that a command line taken for a dry run or a write would
    // show: a switch takes no value at all, whatever the value reads as.
    const std::string image = save("good.bin", image_summing_1f1d()).string();
    // clang-format off
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--firmware"},
        {"--firmware", image, "--write=yes"},
        {"--firmware", image, "--write=1"},
        {"--firmware", image, "--write=0"},
        {"--firmware", image, "--write=no"},
        {"--firmware", image, "--write="},
        {"--firmware", image, "--version=1"},
        {"--firmware", image, "positional"},
    };
    // clang-format on
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        const Finished f = run(args);
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.err.rfind("usage: zemro-isp", 0), 0u) << f.err;
        EXPECT_NE(f.err.find("\nzemro-isp: error: "), std::string::npos) << f.err;
        EXPECT_EQ(f.out, "");
    }
    EXPECT_EQ(packets_received(), 0u);
    const Finished with_value = run({"--write=0"});
    EXPECT_NE(with_value.err.find("error: --write takes no value\n"), std::string::npos)
        << with_value.err;

    Finished f = run({"--help"});
    EXPECT_EQ(f.status, 0);

    f = run({"--version"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "zemro-isp " ZEMRO_PROJECT_VERSION "\n");
    EXPECT_EQ(f.err, "");
}

// The help, and the usage that a bad command line repeats, fit an 80-column console: the usage
// goes on under its first option, a help text under the column where it starts.
TEST_F(FlasherProgram, HelpAndUsageFitEightyColumns) {
    const std::string usage =
        "usage: zemro-isp [-h] [--version] [--firmware FIRMWARE] [--write]\n"
        "                 [--expect-checksum EXPECT_CHECKSUM] [--vid VID] [--pid PID]\n"
        "                 [--all] [--watch] [--count COUNT] [--record RECORD]\n";
    const Finished help = run({"--help"});
    const Finished bad = run({"--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\n\n" + usage + "\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  --write                   actually flash. Without this it "
                            "connects, reports\n"
                            "                            and writes nothing.\n"),
              std::string::npos)
        << help.out;
    EXPECT_EQ(bad.err.rfind(usage, 0), 0u) << bad.err;
    for (const std::string& text : {help.out, bad.err})
        for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 79u) << line;
    // Each help text whole, where its line breaks are read as spaces.
    const std::string joined = std::regex_replace(help.out, std::regex("\\s+"), " ");
    for (const char* text :
         {"the .bin to flash; omit for the newest in vendor/firmware",
          "actually flash. Without this it connects, reports and writes nothing.",
          "refuse to write unless the image sums to this, e.g. 1f1d",
          "--vid VID the unit's USB vendor id in upgrade mode, if not 0x0416: 0x hexadecimal, 0o "
          "octal, 0b binary or decimal without a leading zero, e.g. 0x0416 or 1046",
          "--pid PID its USB product id in upgrade mode, if not 0x3f00, written as for --vid",
          "every unit in upgrade mode at once, one line each, then a table. Without --write a "
          "dry run on each. Only a unit that says its device id is written; one that does not is "
          "left alone, and the run then ends with status 1.",
          "wait for units in upgrade mode and write each one as it arrives, beside those being "
          "written, until Ctrl+C or --count; then a table. A unit is written once each time it "
          "arrives. Without --write a dry run on each.",
          "with --watch: end once this many attempts have ended",
          "append a line for every attempt to this file, as JSON: when, which unit, the image, "
          "the result"})
        EXPECT_NE(joined.find(text), std::string::npos) << text;
}

// Two bench flashers on one unit: the second refuses, naming the first and its process id, and
// opens nothing; the first finishes, and APROM holds its whole image. Then a writer that is
// killed mid-write leaves the unit free for the next one.
class TwoPrograms : public FlasherProgram {
protected:
    // Starts a write of `image` that the simulated unit pauses at its sixth packet, and waits
    // until it stands there, holding the lock, half-written.
    Started start_writing(const fs::path& image) {
        env["ZEMRO_SIM_PAUSE_AT_PACKET"] = "6";
        Started started = start_program(exe, {"--firmware", image.string(), "--write"}, env);
        env["ZEMRO_SIM_PAUSE_AT_PACKET"] = std::nullopt;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(dir / "state" / "paused") && std::chrono::steady_clock::now() < limit &&
               !ended_within(started, std::chrono::milliseconds(20))) {
        }
        EXPECT_TRUE(fs::exists(dir / "state" / "paused"))
            << "the first program did not reach its sixth packet within 30 s";
        return started;
    }
    // The paused write goes on.
    void go_on() const { std::ofstream(dir / "state" / "go-on") << "\n"; }
    std::size_t connects() const {
        const std::vector<std::string> lines = lines_of(read_file(dir / "state" / "packets.log"));
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(),
            [](const std::string& l) { return l.find("cmd=0xae") != std::string::npos; }));
    }
};

TEST_F(TwoPrograms, TheSecondRefusesNamingTheFirstAndTheFirstWritesItsWholeImage) {
    const Bytes image = image_of(4000);
    const fs::path file = save("first.bin", image);
    const fs::path other = save("second.bin", image_summing_1f1d());
    Started first = start_writing(file);

    for (const std::vector<std::string>& second :
         {std::vector<std::string>{"--firmware", other.string(), "--write"},
          std::vector<std::string>{"--firmware", other.string()},
          std::vector<std::string>{"--firmware", other.string(), "--all", "--write"}}) {
        SCOPED_TRACE(second.size());
        const Finished f = run(second);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, "\nAnother program is using a unit in upgrade mode: " +
                             exe.filename().string() + " (process " + std::to_string(first.pid) +
                             "). Only one program at a time may talk to bootloaders on this "
                             "computer. Wait until it has finished, then try again. Nothing was "
                             "written.\n");
        EXPECT_EQ(f.out.find("opened"), std::string::npos) << f.out;
        // Nothing of the second program reached the unit, not even a connect, which would have
        // restarted the numbering under the first one.
        EXPECT_EQ(connects(), 1u);
    }

    go_on();
    const Finished done = finish(first);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(read_file(dir / "state" / "aprom.bin"), std::string(image.begin(), image.end()));
}

// The system gives a killed holder's lock back: a write killed mid-way leaves the unit free.
TEST_F(TwoPrograms, AWriterThatIsKilledLeavesTheUnitFree) {
    const Bytes image = image_of(4000);
    const fs::path file = save("image.bin", image);
    Started first = start_writing(file);
#ifdef _WIN32
    TerminateProcess(static_cast<HANDLE>(first.process), 9);
#else
    ::kill(first.pid, SIGKILL);
#endif
    const Finished killed = finish(first);
    EXPECT_NE(killed.status, 0);
    EXPECT_NE(read_file(dir / "state" / "aprom.bin"), std::string(image.begin(), image.end()));

    const Finished next = run({"--firmware", file.string(), "--write"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(read_file(dir / "state" / "aprom.bin"), std::string(image.begin(), image.end()));
}

// --all: every bootloader on the simulated bus written at once, each unit with its own state
// folder (the first in "state", unit n in "state/unit<n>"), its own APROM and its own faults.
class AllUnits : public FlasherProgram {
protected:
    void TearDown() override {
        for (int unit = 2; unit <= 4; ++unit) {
            const fs::path violations = unit_state(unit) / "violations.log";
            EXPECT_FALSE(fs::exists(violations)) << read_file(violations);
        }
        FlasherProgram::TearDown();
    }

    fs::path unit_state(int unit) const {
        return unit == 1 ? dir / "state" : dir / "state" / ("unit" + std::to_string(unit));
    }
    std::string aprom(int unit) const { return read_file(unit_state(unit) / "aprom.bin"); }
    std::vector<std::string> packets(int unit) const {
        return lines_of(read_file(unit_state(unit) / "packets.log"));
    }
    static std::string as_text(const Bytes& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }

    // The rows of the closing table, after its heading, each split at runs of two spaces.
    static std::vector<std::vector<std::string>> table_rows(const std::string& out) {
        const std::vector<std::string> lines = lines_of(out);
        auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return std::regex_match(
                l, std::regex(R"(   unit +device id +bootloader +result +seconds)"));
        });
        std::vector<std::vector<std::string>> rows;
        if (heading == lines.end()) return rows;
        for (auto it = heading + 1; it != lines.end() && !it->empty(); ++it) {
            std::vector<std::string> cells;
            const std::regex gap("  +");
            const std::string row = it->substr(3);
            for (std::sregex_token_iterator c(row.begin(), row.end(), gap, -1), end; c != end; ++c)
                cells.push_back(*c);
            rows.push_back(cells);
        }
        return rows;
    }
};

TEST_F(AllUnits, ThreeUnitsAreWrittenAtOnceAndListedInTheTable) {
    env["ZEMRO_SIM_UNITS"] = "3";
    const Bytes image = image_of(20000);
    const fs::path file = save("zemro-1.1.17.bin", image);
    const Finished f = run({"--firmware", file.string(), "--write", "--all"});
    ASSERT_EQ(f.status, 0) << f.out << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_TRUE(f.out.starts_with("firmware\n   file      zemro-1.1.17.bin\n")) << f.out;
    EXPECT_NE(f.out.find("\nwriting 20000 bytes to APROM on 3 units at once. Do not disconnect "
                         "anything.\n"),
              std::string::npos)
        << f.out;

    // Not a terminal: plain lines, never a cursor movement, a line for each unit's write as it
    // enters every tenth of it, with the first percentage there.
    EXPECT_EQ(f.out.find('\x1b'), std::string::npos);
    for (int unit = 1; unit <= 3; ++unit) {
        const std::string path = zemro::printf_text("sim:unit%d:boot", unit);
        const std::regex writing("   " + path +
                                 R"(  0x01b46f11  writing +(\d+)%  +\d+ / 20000 bytes)");
        std::vector<int> tenths;
        for (const std::string& line : lines_of(f.out))
            if (std::smatch m; std::regex_match(line, m, writing))
                tenths.push_back(std::stoi(m[1]) / 10);
        EXPECT_EQ(tenths, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << f.out;
        EXPECT_NE(f.out.find("\n   " + path + "  0x01b46f11  written in "), std::string::npos);

        EXPECT_EQ(aprom(unit), as_text(image)) << "unit " << unit;
        // Each packet once: connect, sync, two identifications, the write, the start.
        const std::vector<std::string> sent = packets(unit);
        ASSERT_EQ(sent.size(), 4u + 358u + 1u) << "unit " << unit;
        EXPECT_NE(sent.back().find("cmd=0xab"), std::string::npos);
        EXPECT_TRUE(fs::exists(unit_state(unit) / "restart"));
    }

    const auto rows = table_rows(f.out);
    ASSERT_EQ(rows.size(), 3u) << f.out;
    for (int unit = 1; unit <= 3; ++unit) {
        const auto& row = rows[unit - 1];
        ASSERT_EQ(row.size(), 5u) << f.out;
        EXPECT_EQ(row[0], zemro::printf_text("sim:unit%d:boot", unit));
        EXPECT_EQ(row[1], "0x01b46f11");
        EXPECT_EQ(row[2], "0x32");
        EXPECT_EQ(row[3], "written");
        EXPECT_TRUE(std::regex_match(row[4], std::regex(R"( *\d+\.\d)"))) << row[4];
    }
    EXPECT_TRUE(f.out.ends_with("\nPower-cycle each written unit WITHOUT holding the button, and "
                                "check the version the software reports.\n"))
        << f.out;
}

// A unit that leaves mid-write, cannot be opened or does not say who it is fails alone; the others
// are written.
TEST_F(AllUnits, AUnitThatFailsFailsAloneAndTheOthersAreWritten) {
    struct Case {
        const char* setting;
        const char* value;
        std::string failure;
        std::size_t packets;  // that reached the failing unit
    };
    // A unit that never says its device id may be another board of the chip's family: it gets
    // its connect and the question, and nothing else.
    // clang-format off
    const Case cases[] = {
        {"ZEMRO_SIM_UNIT2_VANISH_AT_PACKET", "10",
         "Reading from the HID device failed: device 0416:3f00 has left the simulated bus.", 14},
        {"ZEMRO_SIM_UNIT2_OPEN_FAILS", "boot",
         "Could not open the HID device 0416:3f00 at sim:unit2:boot: device 0416:3f00 is held by "
         "another program.", 0},
        {"ZEMRO_SIM_UNIT2_NO_REPLY", "0xb1",
         "left alone, since it did not say its device id: the unit did not answer command 0xb1. "
         "It is usually not in upgrade mode - see the front LED.", 3},
    };
    // clang-format on
    const Bytes image = image_of(5000);
    const fs::path file = save("x.bin", image);
    for (const Case& c : cases) {
        fs::remove_all(dir / "state");
        env["ZEMRO_SIM_UNITS"] = "3";
        env[c.setting] = c.value;
        const Finished f = run({"--firmware", file.string(), "--write", "--all"});
        env[c.setting] = std::nullopt;
        EXPECT_EQ(f.status, 1) << c.setting;
        EXPECT_EQ(f.err, "sim:unit2:boot: " + c.failure +
                             "\n1 of 3 units failed. A unit that failed can be put into upgrade "
                             "mode again and written again.\n");
        EXPECT_EQ(aprom(1), as_text(image));
        EXPECT_EQ(aprom(3), as_text(image));
        EXPECT_NE(aprom(2), as_text(image));
        EXPECT_EQ(packets(2).size(), c.packets) << c.setting;

        const auto rows = table_rows(f.out);
        ASSERT_EQ(rows.size(), 3u) << f.out;
        EXPECT_EQ(rows[0][3], "written");
        EXPECT_EQ(rows[1][3], c.failure);
        EXPECT_EQ(rows[2][3], "written");
        EXPECT_NE(f.out.find("\n   sim:unit2:boot  "), std::string::npos);
        EXPECT_NE(f.out.find("FAILED: " + c.failure + "\n"), std::string::npos) << f.out;
    }
}

// Without --write every unit is connected, identified and left alone; one unit on the bus is a
// bench of one, with a table of one row.
TEST_F(AllUnits, DryRunReadsEveryUnitAndWritesNothing) {
    const fs::path file = save("candidate.bin", image_summing_1f1d());
    for (const int units : {1, 3}) {
        fs::remove_all(dir / "state");
        env["ZEMRO_SIM_UNITS"] = std::to_string(units);
        const Finished f = run({"--firmware", file.string(), "--all"});
        ASSERT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.err, "");
        const auto rows = table_rows(f.out);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(units)) << f.out;
        for (int unit = 1; unit <= units; ++unit) {
            EXPECT_EQ(rows[unit - 1][3], "dry run");
            const std::vector<std::string> sent = packets(unit);
            EXPECT_EQ(sent.size(), 4u) << "unit " << unit;
            EXPECT_FALSE(fs::exists(unit_state(unit) / "aprom.bin"));
        }
        EXPECT_TRUE(f.out.ends_with("\nDRY RUN. Connected, read every unit, wrote nothing.\n"
                                    "Add --write to flash them all. Recommended:\n"
                                    "   " +
                                    command_of(exe) + " --firmware " +
                                    zemro::isp::shell_word(file.string()) +
                                    " --all --expect-checksum 1f1d --write\n"))
            << f.out;
        EXPECT_NE(
            f.out.find(zemro::printf_text("\nreading %d unit%s at once; nothing is written.\n",
                                          units, units == 1 ? "" : "s")),
            std::string::npos)
            << f.out;
    }
}

// The image rules apply once, before any unit is opened.
TEST_F(AllUnits, WrongChecksumRefusesBeforeAnyUnitIsOpened) {
    env["ZEMRO_SIM_UNITS"] = "2";
    const fs::path file = save("x.bin", image_summing_1f1d());
    const Finished f =
        run({"--firmware", file.string(), "--expect-checksum", "1f1e", "--write", "--all"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "REFUSING TO WRITE: this image sums to 1f1d, not 1f1e. Wrong or damaged file.\n");
    EXPECT_TRUE(packets(1).empty());
    EXPECT_TRUE(packets(2).empty());
}

// No bootloader at all: the listing and the recovery text, as for a single unit. Also run on the
// system's HID library (real_hid.), which sees an empty bus on a machine without the unit.
TEST_F(AllUnits, EmptyBusGivesTheListingAndTheRecoveryText) {
    env["ZEMRO_SIM_TIMELINE"] = "none@0";
    env["ZEMRO_SIM_UNITS"] = "3";
    const fs::path file = save("x.bin", image_summing_1f1d());
    const Finished f = run({"--firmware", file.string(), "--write", "--all"});
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(f.out.ends_with("checksum  1f1d   <- NuvoISP shows this too\n"
                                "no device at 0416:3f00. Every HID device currently attached:\n"))
        << f.out;
    EXPECT_EQ(f.err,
              std::string("\n") + zemro::test::recovery_text_0416_3f00(command_of(exe)) + "\n");
}

// A copy of the program outside the build tree takes its ROOT from where it lies, so these tests
// give it a vendor/firmware folder of their own.
class InstalledFlasher : public FlasherProgram {
protected:
    void SetUp() override {
        FlasherProgram::SetUp();
        exe = install_program(dir / "a prefix" / "bin");
        images = dir / "a prefix" / "vendor" / "firmware";
    }

    fs::path put_image(const std::string& name, const Bytes& bytes, int age_seconds) {
        fs::create_directories(images);
        const fs::path p = images / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        fs::last_write_time(p,
                            fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
        return p;
    }

    fs::path images;
};

TEST_F(InstalledFlasher, WithoutAnImageOnlyTheNoImageMessageIsPrinted) {
    Finished f = run_program(exe, {}, env);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, kNoImage);

    // A folder named like an image counts as the newest and still is no image.
    put_image("old.bin", image_summing_1f1d(), 100);
    fs::create_directories(images / "new.bin");
    f = run_program(exe, {"--write"}, env);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, kNoImage);
    EXPECT_EQ(packets_received(), 0u);
}

TEST_F(InstalledFlasher, TakesTheNewestImageButNeverInPlaceOfAMissingNamedOne) {
    put_image("ZEMRO_1.1.13.bin", image_of(100), 300);
    put_image("ZEMRO_1.1.16.BIN", image_summing_1f1d(), 10);
    Finished f = run_program(exe, {}, env);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out.rfind("firmware\n   file      ZEMRO_1.1.16.BIN\n   size      32 bytes\n", 0),
              0u)
        << f.out;

    f = run_program(exe, {"--firmware", (dir / "missing.bin").string()}, env);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, kNoImage);
}

}  // namespace
