#include "usb_gadget.h"

#include "text.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zemro::simunit {

namespace {

namespace fs = std::filesystem;

const fs::path GADGETS = "/sys/kernel/config/usb_gadget";
const fs::path UDCS = "/sys/class/udc";

// A HID device of the vendor's own usage page with one 64-byte input report and one 64-byte
// output report and no report numbers, as the unit declares itself in both identities.
constexpr std::uint8_t REPORT_DESCRIPTOR[] = {
    0x06, 0x00, 0xFF,  // usage page: vendor-defined 0xFF00
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection: application
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size: 8 bits
    0x95, 0x40,        //   report count: 64
    0x09, 0x01,        //   usage 1
    0x81, 0x02,        //   input: data, variable, absolute
    0x95, 0x40,        //   report count: 64
    0x09, 0x01,        //   usage 1
    0x91, 0x02,        //   output: data, variable, absolute
    0xC0,              // end collection
};

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error) + ".");
}

// configfs takes each attribute in one write.
void put(const fs::path& file, std::string_view value) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail("Could not open " + file.string(), errno);
    const ssize_t n = ::write(fd, value.data(), value.size());
    const int error = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(value.size())) fail("Could not write " + file.string(), error);
}

std::string get(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return std::string(trim(text));
}

void make_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directory(dir, ec);
    if (ec)
        throw std::runtime_error(
            "Could not make " + dir.string() + ": " + ec.message() +
            (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted
                 ? ". Only root may make USB gadgets."
                 : "."));
}

void remove_dir(const fs::path& dir) {
    // configfs folders go with rmdir only, and only once what they hold has gone.
    if (::rmdir(dir.c_str()) != 0 && errno != ENOENT)
        fail("Could not remove " + dir.string(), errno);
}

// The character device of the bound function, from the "major:minor" that configfs gives.
fs::path hidg_node(const fs::path& function) {
    const std::string numbers = get(function / "dev");
    std::ifstream uevent(fs::path("/sys/dev/char") / numbers / "uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line.starts_with("DEVNAME=")) return fs::path("/dev") / line.substr(8);
    const std::size_t colon = numbers.find(':');
    return "/dev/hidg" + (colon == std::string::npos ? numbers : numbers.substr(colon + 1));
}

// Takes one gadget off the bus and apart: its link into the configuration first, then each
// folder once what it holds has gone.
void take_down(const fs::path& dir) {
    if (!fs::exists(dir)) return;
    const fs::path udc = dir / "UDC";
    if (!get(udc).empty()) put(udc, "\n");
    std::error_code ec;
    fs::remove(dir / "configs" / "c.1" / "hid.usb0", ec);
    remove_dir(dir / "configs" / "c.1" / "strings" / "0x409");
    remove_dir(dir / "configs" / "c.1");
    remove_dir(dir / "functions" / "hid.usb0");
    remove_dir(dir / "strings" / "0x409");
    remove_dir(dir);
}

}  // namespace

std::string gadget_name(unsigned unit) {
    return printf_text("zemro-sim-%d-unit%u", static_cast<int>(::getpid()), unit);
}

std::vector<std::string> remove_leftover_gadgets() {
    std::vector<std::string> removed;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(GADGETS, ec)) {
        const std::string name = entry.path().filename().string();
        int pid = 0;
        unsigned unit = 0;
        char end = 0;
        if (std::sscanf(name.c_str(), "zemro-sim-%d-unit%u%c", &pid, &unit, &end) != 2) continue;
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        take_down(entry.path());
        removed.push_back(name);
    }
    return removed;
}

std::vector<std::string> free_udcs() {
    std::vector<std::string> all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(UDCS, ec))
        all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    std::vector<std::string> held;
    for (const auto& entry : fs::directory_iterator(GADGETS, ec))
        if (std::string udc = get(entry.path() / "UDC"); !udc.empty()) held.push_back(udc);
    std::erase_if(all, [&](const std::string& udc) {
        return std::find(held.begin(), held.end(), udc) != held.end();
    });
    return all;
}

UsbGadget::UsbGadget(std::string name, std::string udc, unsigned packet_bytes)
    : dir_((GADGETS / name).string()), udc_(std::move(udc)) {
    if (!fs::is_directory(GADGETS))
        throw std::runtime_error(
            "There is no " + GADGETS.string() +
            ": mount configfs there and load the USB gadget modules (modprobe libcomposite "
            "usb_f_hid) first.");
    if (!fs::exists(UDCS / udc_))
        throw std::runtime_error("There is no USB device controller named " + udc_ + " in " +
                                 UDCS.string() + ".");
    const fs::path dir = dir_;
    try {
        make_dir(dir);
        put(dir / "bcdUSB", "0x0200");
        put(dir / "bcdDevice", "0x0100");
        make_dir(dir / "strings" / "0x409");
        const fs::path function = dir / "functions" / "hid.usb0";
        make_dir(function);
        put(function / "protocol", "0");
        put(function / "subclass", "0");
        put(function / "report_length", std::to_string(packet_bytes));
        put(function / "report_desc",
            std::string_view(reinterpret_cast<const char*>(REPORT_DESCRIPTOR),
                             sizeof REPORT_DESCRIPTOR));
        const fs::path config = dir / "configs" / "c.1";
        make_dir(config);
        put(config / "MaxPower", "100");
        fs::create_directory_symlink(function, config / "hid.usb0");
    } catch (...) {
        remove_tree();
        throw;
    }
}

UsbGadget::~UsbGadget() {
    try {
        unbind();
        remove_tree();
    } catch (const std::exception&) {
        // Nothing more can be done on the way out; the next run removes what is left.
    }
}

void UsbGadget::bind(const GadgetIdentity& who) {
    unbind();
    const fs::path dir = dir_;
    put(dir / "idVendor", printf_text("0x%04x", who.vendor_id));
    put(dir / "idProduct", printf_text("0x%04x", who.product_id));
    put(dir / "strings" / "0x409" / "manufacturer", who.manufacturer);
    put(dir / "strings" / "0x409" / "product", who.product);
    put(dir / "UDC", udc_);
    // The node appears as the function binds; on a system where udev makes it, a moment later.
    const fs::path node = hidg_node(dir / "functions" / "hid.usb0");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((fd_ = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
        const int error = errno;
        if ((error != ENOENT && error != ENXIO) || std::chrono::steady_clock::now() > until) {
            unbind();
            fail("Could not open " + node.string(), error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void UsbGadget::unbind() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const fs::path udc = fs::path(dir_) / "UDC";
    if (fs::exists(udc) && !get(udc).empty()) put(udc, "\n");
}

void UsbGadget::remove_tree() { take_down(dir_); }

}  // namespace zemro::simunit
