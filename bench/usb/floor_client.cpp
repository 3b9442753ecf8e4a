// The floor of a write over USB: the same packets that the bench flasher sends for an image
// (connect, sync, device id, bootloader version, the image, start APROM), each written as a
// 65-byte report and its reply waited for, straight through the HID library's C functions and
// nothing else: no log, no progress, no checks. Built before the clock starts.
//   bench_usb_floor LIBRARY IMAGE [--dry-run]
// --dry-run sends the first four only, so that a count of system calls can take the start-up out.
#include <hidapi/hidapi.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Report = std::array<unsigned char, 65>;

void put32(Report& r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[1 + at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::vector<Report> packets(const std::vector<unsigned char>& image, bool dry_run) {
    std::vector<Report> out;
    std::uint32_t number = 1;
    const auto next = [&](unsigned char command) -> Report& {
        Report& r = out.emplace_back();
        r.fill(0);
        r[1] = command;
        put32(r, 4, number);
        number += 2;
        return r;
    };
    next(0xAE);
    put32(next(0xA4), 8, 3);
    next(0xB1);
    next(0xA6);
    if (dry_run) return out;
    Report& first = next(0xA0);
    put32(first, 12, static_cast<std::uint32_t>(image.size()));
    std::size_t done = std::min<std::size_t>(48, image.size());
    std::copy_n(image.begin(), done, first.begin() + 1 + 16);
    while (done < image.size()) {
        const std::size_t n = std::min<std::size_t>(56, image.size() - done);
        Report& r = next(0x00);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(done), n, r.begin() + 1 + 8);
        done += n;
    }
    next(0xAB);
    return out;
}

template <class F>
F resolve(void* library, const char* name) {
    void* f = dlsym(library, name);
    if (!f) {
        std::fprintf(stderr, "the library has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LIBRARY IMAGE [--dry-run]\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::vector<unsigned char> image((std::istreambuf_iterator<char>(file)), {});
    const std::vector<Report> all =
        packets(image, argc > 3 && std::strcmp(argv[3], "--dry-run") == 0);

    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const auto init = resolve<decltype(&hid_init)>(library, "hid_init");
    const auto open = resolve<decltype(&hid_open)>(library, "hid_open");
    const auto write = resolve<decltype(&hid_write)>(library, "hid_write");
    const auto read = resolve<decltype(&hid_read_timeout)>(library, "hid_read_timeout");
    const auto close = resolve<decltype(&hid_close)>(library, "hid_close");
    if (init() != 0) return 1;
    hid_device* dev = open(0x0416, 0x3F00, nullptr);
    if (!dev) {
        std::fprintf(stderr, "no unit at 0416:3f00\n");
        return 1;
    }
    unsigned char reply[64];
    for (std::size_t i = 0; i < all.size(); ++i) {
        write(dev, all[i].data(), all[i].size());
        if (all[i][1] == 0xAB) break;  // start APROM has no reply
        if (read(dev, reply, sizeof reply, 15000) <= 0) {
            std::fprintf(stderr, "no reply to packet %zu\n", i + 1);
            close(dev);
            return 1;
        }
    }
    close(dev);
    return 0;
}
