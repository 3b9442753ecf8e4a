// Writes a 208660-byte image (3727 packets) to the simulated unit through the real bootloader link
// and prints:
//  - with no turnaround, packets per second: end to end, and of our own stack alone (the time
//    outside the HID library's write and read calls; goal: at least 20000);
//  - with the unit's turnaround of 8 ms, the write time over 3727 x 8 ms (goal: at most 1.02),
//    and the same ratio counting only what our own stack adds to the turnaround. The measured
//    ratio also holds how late the simulated unit's sleeps wake up, which on a busy machine is
//    most of the excess; the benchmark prints that part separately so the two can be told apart.
// Usage: bench_isp_write [runs at turnaround 0, default 5]
#include "hid_library.h"
#include "isp.h"
#include "open_device.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zemro;
using Steady = MonotonicClock;

namespace {

constexpr std::size_t kImageBytes = 208660;
constexpr std::size_t kPackets = 3727;

// The HID library with its write and read timed, so the time spent in the simulated unit can be
// taken out of the total.
const hid::Api* real = nullptr;
Steady::duration in_library{};

int timed_write(hid_device* dev, const unsigned char* data, size_t length) {
    const auto t = Steady::now();
    const int n = real->write(dev, data, length);
    in_library += Steady::now() - t;
    return n;
}

int timed_read(hid_device* dev, unsigned char* data, size_t length, int ms) {
    const auto t = Steady::now();
    const int n = real->read_timeout(dev, data, length, ms);
    in_library += Steady::now() - t;
    return n;
}

struct Timing {
    double total;    // seconds for the whole write
    double library;  // of which inside the HID library (the simulated unit)
    double ours() const { return total - library; }
};

Timing write_once(const hid::Api& timed, const std::vector<std::uint8_t>& image,
                  int turnaround_ms) {
    setenv("ZEMRO_SIM_TURNAROUND_MS", "0", 1);
    auto dev = isp::open_device(&timed, std::nullopt, std::nullopt, [](const std::string&) {});
    isp::ISP link(*dev);
    link.connect();
    setenv("ZEMRO_SIM_TURNAROUND_MS", std::to_string(turnaround_ms).c_str(), 1);
    in_library = {};
    const auto start = Steady::now();
    link.write_aprom(image);
    const std::chrono::duration<double> total = Steady::now() - start;
    return {total.count(), std::chrono::duration<double>(in_library).count()};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path state =
        fs::temp_directory_path() / ("zemro-isp-bench-" + std::to_string(::getpid()));
    setenv("ZEMRO_HIDAPI", ZEMRO_SIMUNIT_LIBRARY, 1);
    setenv("ZEMRO_SIM_STATE", state.c_str(), 1);
    setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
    real = hid::api();
    if (!real) {
        std::fprintf(stderr, "The simulated unit %s could not be loaded.\n", ZEMRO_SIMUNIT_LIBRARY);
        return 1;
    }
    hid::Api timed = *real;
    timed.write = timed_write;
    timed.read_timeout = timed_read;

    std::vector<std::uint8_t> image(kImageBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + 7);

    int status = 0;
    try {
        std::vector<Timing> fast;
        for (int i = 0; i < runs; ++i) fast.push_back(write_once(timed, image, 0));
        std::sort(fast.begin(), fast.end(), [](auto& a, auto& b) { return a.total < b.total; });
        const Timing median = fast[fast.size() / 2];
        const double packets = static_cast<double>(kPackets);
        std::printf("turnaround 0 ms (median of %d writes of %zu packets)\n", runs, kPackets);
        std::printf("  end to end with the simulated unit: %.3f s, %.0f packets/s\n", median.total,
                    packets / median.total);
        std::printf("  our own stack: %.3f s, %.0f packets/s (goal: at least 20000)\n",
                    median.ours(), packets / median.ours());

        const Timing slow = write_once(timed, image, 8);
        const double ideal = packets * 0.008;
        std::printf("turnaround 8 ms (one write of %zu packets; %.2f s of turnaround)\n", kPackets,
                    ideal);
        std::printf("  measured: %.2f s, ratio %.4f (goal: at most 1.02)\n", slow.total,
                    slow.total / ideal);
        std::printf("  of the excess, inside the simulated unit (its late wake-ups): %.2f s; "
                    "our own stack: %.3f s\n",
                    slow.library - ideal, slow.ours());
        std::printf("  ratio counting our own stack only: %.4f\n", (ideal + slow.ours()) / ideal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    fs::remove_all(state);
    return status;
}
