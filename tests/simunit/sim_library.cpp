/*
 * Loads the simulated hidapi library at run time and gives the tests a small toolkit for talking
 * to it. A command goes through packet and report into Device::write; the answer comes back from
 * Device::read, and its echo is compared with the sum16 of the packet sent. Tests steer the unit
 * through environment variables and through files in a temporary state directory. SetUp creates
 * that directory and loads the library, so it must run before the other fixture helpers.
 */
#include "sim_library.h"

#include "sim_env.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace simtest {

namespace {

template <class F>
void resolve(void* handle, const char* name, F& out) {
    // F is deduced from the member passed in, so the symbol takes that member's function type.
    // Throwing here lets later calls go ahead without null checks.
    out = reinterpret_cast<F>(dlsym(handle, name));
    if (!out) throw std::runtime_error(std::string("the simulated unit lacks ") + name);
}

// Keeps a null string apart from an empty one; the extra-device tests expect both.
std::optional<std::wstring> wide(const wchar_t* text) {
    if (!text) return std::nullopt;
    return std::wstring(text);
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

Library::Library(const std::string& file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error("cannot load " + file + ": " + dlerror());
    resolve(handle_, "hid_enumerate", enumerate);
    resolve(handle_, "hid_free_enumeration", free_enumeration);
    resolve(handle_, "hid_open", open);
    resolve(handle_, "hid_open_path", open_path);
    resolve(handle_, "hid_write", write);
    resolve(handle_, "hid_read", read);
    resolve(handle_, "hid_read_timeout", read_timeout);
    resolve(handle_, "hid_set_nonblocking", set_nonblocking);
    resolve(handle_, "hid_close", close);
    resolve(handle_, "hid_error", error);
    resolve(handle_, "hid_get_manufacturer_string", get_manufacturer_string);
}

Library::~Library() { dlclose(handle_); }

// Strings are copied into the entries before the list is freed, so the result outlives it. A null
// head gives an empty vector.
std::vector<Library::Entry> Library::list(std::uint16_t vid, std::uint16_t pid) const {
    std::vector<Entry> out;
    hid_device_info* head = enumerate(vid, pid);
    for (hid_device_info* d = head; d; d = d->next)
        out.push_back({d->vendor_id, d->product_id, wide(d->manufacturer_string),
                       wide(d->product_string), d->path ? d->path : ""});
    free_enumeration(head);
    return out;
}

std::vector<std::string> Library::ids() const {
    std::vector<std::string> out;
    for (const Entry& e : list()) {
        char text[16];
        std::snprintf(text, sizeof text, "%04x:%04x", e.vid, e.pid);
        out.push_back(text);
    }
    return out;
}

std::string Library::last_error(hid_device* dev) const {
    const wchar_t* text = error(dev);
    return text ? narrow(text) : std::string();
}

// A failed open leaves dev_ null, and the destructor then skips the close.
Device::Device(const Library& lib, std::uint16_t vid, std::uint16_t pid)
    : lib_(lib), dev_(lib.open(vid, pid, nullptr)) {}

Device::Device(const Library& lib, const std::string& path)
    : lib_(lib), dev_(lib.open_path(path.c_str())) {}

Device::~Device() {
    if (dev_) lib_.close(dev_);
}

int Device::write(const Bytes& bytes) { return lib_.write(dev_, bytes.data(), bytes.size()); }

// Three outcomes: nullopt when the read fails, empty Bytes when the time-out passes with no
// report, otherwise the bytes received.
std::optional<Bytes> Device::read(int timeout_ms) {
    Bytes buffer(64);
    int n = lib_.read_timeout(dev_, buffer.data(), buffer.size(), timeout_ms);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

// Low byte first: 0x01B46F11 becomes 11 6F B4 01.
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// Command in bytes 0-3, number in 4-7, payload from 8, zeros up to 64. A payload over 56 bytes
// would be cut by the resize.
Bytes packet(std::uint32_t cmd, std::uint32_t number, const Bytes& payload) {
    Bytes p = le32(cmd);
    Bytes n = le32(number);
    p.insert(p.end(), n.begin(), n.end());
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(64, 0);
    return p;
}

// hidapi takes the first byte of a write as the report id, so a 64-byte packet goes out as 65
// bytes.
Bytes report(const Bytes& packet) {
    Bytes r{0};
    r.insert(r.end(), packet.begin(), packet.end());
    return r;
}

// Command 0xA4, number 3 and payload le32(3) add up to 0xA4 + 3 + 3 = 0x00AA.
std::uint16_t sum16(const Bytes& bytes) {
    unsigned sum = 0;
    for (auto b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum % 65536);
}

std::uint16_t echo_of(const Bytes& reply) {
    return static_cast<std::uint16_t>(reply.at(0) | reply.at(1) << 8);
}

std::uint32_t le32_at(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

Bytes version_query() {
    Bytes q(65, 0);
    q[0] = q[1] = 0xB4;
    return q;
}

// The filler repeats only after 256 bytes, so shifted or swapped packets show up in a comparison.
// The marker starts a third of the way in: at byte 33 for size 100. A size too small for it
// throws, so tests wanting tiny images build a larger one and cut it down.
Bytes image_with_version(const std::string& version, std::size_t size) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::string marker = "ZEMROFW:" + version + "\n";
    std::size_t at = size / 3;
    if (marker.size() > size - at)
        throw std::invalid_argument("an image of " + std::to_string(size) +
                                    " bytes has no room for the marker " + marker);
    std::copy(marker.begin(), marker.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing file and an empty one both come back as empty Bytes.
Bytes read_bytes(const std::filesystem::path& path) {
    std::string text = read_text(path).value_or("");
    return Bytes(text.begin(), text.end());
}

void SimUnitTest::SetUp() {
    for (const char* name : zemro::test::SIM_UNIT_SETTINGS) unsetenv(name);
    std::string pattern = (std::filesystem::temp_directory_path() / "simunit-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern must be writable and afterwards holds the
    // real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    state_ = pattern;
    setenv("ZEMRO_SIM_STATE", state_.c_str(), 1);
    lib_.emplace(SIMUNIT_HIDRAW);
}

void SimUnitTest::TearDown() {
    // The library is released before the directory it works in is removed.
    lib_.reset();
    unsetenv("ZEMRO_SIM_STATE");
    std::error_code ec;
    std::filesystem::remove_all(state_, ec);
}

// Backdates the start file, in nanoseconds of the system clock: 0.3 puts the start 300,000,000 ns
// in the past.
void SimUnitTest::set_elapsed(double seconds) {
    using namespace std::chrono;
    auto now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    std::ofstream(state_ / "start") << (now - static_cast<long long>(seconds * 1e9)) << "\n";
}

// Runs the opening commands, then the write, and returns the next unused packet number. An image
// of 105 bytes travels as 48 + 56 + 1 in packets 9, 11 and 13, so 15 is returned. A missing reply
// is recorded as a failure, but the sending goes on.
std::uint32_t SimUnitTest::write_image(Device& boot, const Bytes& image) {
    std::uint32_t number = 1;
    auto send = [&](std::uint32_t cmd, const Bytes& payload) {
        Bytes p = packet(cmd, number, payload);
        // Steps by two because the reply takes the number in between: packet 3 is answered with 4.
        number += 2;
        boot.write(report(p));
        auto reply = boot.read(1000);
        if (!reply || reply->size() != 64) {
            ADD_FAILURE() << "no reply to command " << cmd;
            return;
        }
        EXPECT_EQ(echo_of(*reply), sum16(p)) << "command " << cmd;
    };
    send(0xAE, {});
    send(0xA4, le32(3));
    send(0xB1, {});
    send(0xA6, {});
    // Start address and total length take 8 of the 56 payload bytes, which leaves 48 for the
    // image.
    Bytes first = le32(0);
    Bytes total = le32(static_cast<std::uint32_t>(image.size()));
    first.insert(first.end(), total.begin(), total.end());
    std::size_t done = std::min<std::size_t>(48, image.size());
    first.insert(first.end(), image.begin(), image.begin() + static_cast<std::ptrdiff_t>(done));
    send(0xA0, first);
    while (done < image.size()) {
        std::size_t n = std::min<std::size_t>(56, image.size() - done);
        auto from = image.begin() + static_cast<std::ptrdiff_t>(done);
        send(0x00, Bytes(from, from + static_cast<std::ptrdiff_t>(n)));
        done += n;
    }
    return number;
}

// Reads past streamed reports until one starts with 0xB4. A time-out uses up one of the reads; a
// failed open or read, or no answer within them, gives an empty string.
std::string SimUnitTest::query_version(int reads, int timeout_ms) {
    Device app(*lib_, 0x04D8, 0x00CD);
    if (!app) return {};
    app.write(version_query());
    for (int i = 0; i < reads; ++i) {
        auto got = app.read(timeout_ms);
        if (!got) return {};
        if (!got->empty() && (*got)[0] == 0xB4) {
            // Byte 1 holds the text length, and the text starts at byte 2.
            std::size_t length = (*got)[1];
            return std::string(got->begin() + 2,
                               got->begin() + 2 + static_cast<std::ptrdiff_t>(length));
        }
    }
    return {};
}

}  // namespace simtest
