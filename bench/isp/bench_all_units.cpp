// Writes a bench of four simulated units at once with zemro-isp --all and, side by side in the
// same run, one unit alone with the ordinary single-unit write, both at the unit's turnaround of
// 8 ms a packet, and prints the ratio of the two times (goal: at most 1.05). The units share
// nothing but the HID library, so four should take as long as one.
// The image is 600 packets (about 4.8 s a write) rather than a full 3727-packet one, to keep the
// run short; the ratio does not depend on the length.
// Usage: bench_all_units [rounds, default 3]
#include "flasher.h"
#include "hid_library.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zemro;

namespace {

constexpr std::size_t kPackets = 600;
constexpr std::size_t kImageBytes = 48 + (kPackets - 1) * 56;

struct Timed {
    double seconds;
    int status;
    std::string err;
};

// One run of the bench flasher on `units` fresh simulated units, timed from start to end.
Timed time_run(const fs::path& state, const fs::path& image, int units, bool all) {
    fs::remove_all(state);
    setenv("ZEMRO_SIM_UNITS", std::to_string(units).c_str(), 1);
    bench_flasher::FlasherOptions options;
    options.firmware = image.string();
    options.write = true;
    options.all = all;
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    const int status = bench_flasher::run_flasher(
        options, {.out = out, .err = err, .terminal = bench_flasher::TerminalSizeFn{}});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), status, err.str()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path work =
        fs::temp_directory_path() / ("zemro-all-units-bench-" + std::to_string(::getpid()));
    const fs::path state = work / "state";
    const fs::path image = work / "image.bin";
    fs::create_directories(work);
    {
        std::vector<char> bytes(kImageBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        std::ofstream(image, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    setenv("ZEMRO_HIDAPI", ZEMRO_SIMUNIT_LIBRARY, 1);
    setenv("ZEMRO_SIM_STATE", state.c_str(), 1);
    setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
    setenv("ZEMRO_SIM_TURNAROUND_MS", "8", 1);
    int status = 0;
    if (!hid::api()) {
        std::fprintf(stderr, "The simulated unit %s could not be loaded.\n", ZEMRO_SIMUNIT_LIBRARY);
        status = 1;
    }

    std::vector<double> alone, bench;
    for (int r = 0; r < rounds && status == 0; ++r) {
        // Alternated, so that a busy stretch of the machine falls on both alike.
        const Timed one = time_run(state, image, 1, false);
        const Timed four = time_run(state, image, 4, true);
        for (const Timed* t : {&one, &four})
            if (t->status != 0) {
                std::fprintf(stderr, "A write failed:\n%s", t->err.c_str());
                status = 1;
            }
        alone.push_back(one.seconds);
        bench.push_back(four.seconds);
        std::printf("round %d: one unit alone %.2f s, four units at once %.2f s\n", r + 1,
                    one.seconds, four.seconds);
    }
    if (status == 0) {
        const double ideal = static_cast<double>(kPackets) * 0.008;
        std::printf("%zu-packet image at 8 ms a packet (%.2f s of turnaround), median of %d:\n",
                    kPackets, ideal, rounds);
        std::printf("  one unit alone: %.2f s; four units with --all: %.2f s\n", median(alone),
                    median(bench));
        std::printf("  ratio four / one: %.4f (goal: at most 1.05)\n",
                    median(bench) / median(alone));
    }
    fs::remove_all(work);
    return status;
}
