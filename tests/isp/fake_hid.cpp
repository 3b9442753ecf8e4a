/*
 * Stands in for the HID library with functions that work on one shared in-memory bus instead of a
 * device. A write is recorded and passed to the bus's reply function; an answer joins the pending
 * reports, and reads take those from the front. The bus outlives each test, so reset() comes first
 * and a test's own settings after it. The table from api() also carries a simulated clock, which a
 * read with nothing pending moves forward.
 */
#include "fake_hid.h"

#include <algorithm>

namespace fake {

namespace {

Bus the_bus;
int handle_storage;

// Time passes here only while a read waits its time-out out, which this library does at once.
class WaitClock final : public zemro::Clock {
public:
    time_point now() override { return now_; }
    void sleep(zemro::Seconds how_long) override {
        now_ += std::chrono::duration_cast<duration>(how_long);
    }

private:
    time_point now_{};
};
WaitClock wait_clock;
// Just a non-null address to hand out: it is never dereferenced here, and every successful open
// gives the same one.
hid_device* const kHandle = reinterpret_cast<hid_device*>(&handle_storage);

int f_init() { return 0; }
int f_exit() { return 0; }

hid_device_info* f_enumerate(unsigned short vid, unsigned short pid) {
    hid_device_info* head = nullptr;
    // Points at the link to fill next, so the list keeps the bus's order and stays null when
    // nothing matches.
    hid_device_info** tail = &head;
    for (const Listed& d : the_bus.listed) {
        if ((vid && d.vid != vid) || (pid && d.pid != pid)) continue;
        auto* info = new hid_device_info{};
        info->vendor_id = d.vid;
        info->product_id = d.pid;
        // The texts still belong to the bus's entries, so the list must not be read after those
        // change; freeing it deletes the nodes alone.
        info->manufacturer_string =
            d.manufacturer ? const_cast<wchar_t*>(d.manufacturer->c_str()) : nullptr;
        info->product_string = d.product ? const_cast<wchar_t*>(d.product->c_str()) : nullptr;
        *tail = info;
        tail = &info->next;
    }
    return head;
}

void f_free_enumeration(hid_device_info* list) {
    while (list) {
        hid_device_info* next = list->next;
        delete list;
        list = next;
    }
}

hid_device* f_open(unsigned short vid, unsigned short pid, const wchar_t*) {
    // Noted before the outcome is known, so refused opens count too.
    the_bus.opened.emplace_back(vid, pid);
    if (the_bus.open_fails) return nullptr;
    for (const Listed& d : the_bus.listed)
        if (d.vid == vid && d.pid == pid) return kHandle;
    return nullptr;
}

int f_write(hid_device*, const unsigned char* data, size_t length) {
    Bytes report(data, data + length);
    the_bus.written.push_back(report);
    // The reply function sees the packet without its leading report number, so a write needs at
    // least one byte.
    if (auto r = the_bus.reply(Bytes(report.begin() + 1, report.end())))
        the_bus.pending.push_back(*r);
    return static_cast<int>(length);
}

int f_read_timeout(hid_device*, unsigned char* data, size_t length, int milliseconds) {
    the_bus.read_waits.push_back(milliseconds);
    if (the_bus.read_fails) return -1;
    if (the_bus.pending.empty()) {
        // A negative time-out counts as zero, so the clock never runs backwards.
        wait_clock.sleep(std::chrono::milliseconds(std::max(milliseconds, 0)));
        return 0;
    }
    Bytes r = the_bus.pending.front();
    the_bus.pending.erase(the_bus.pending.begin());
    // A report longer than the buffer loses its tail: of 80 bytes read into 64, the last 16 are
    // gone.
    const std::size_t n = std::min(length, r.size());
    std::copy_n(r.begin(), n, data);  // an empty reply has no data pointer to copy from
    return static_cast<int>(n);
}

void f_close(hid_device*) { ++the_bus.closes; }

const wchar_t* f_error(hid_device*) { return L"the fake device is not there"; }

}  // namespace

Bus& bus() { return the_bus; }

void reset() {
    the_bus = Bus{};
    the_bus.reply = unit_reply;
    the_bus.listed = {{0x0416, 0x3F00, L"Nuvoton", L"HID Transfer"}};
}

Bytes unit_reply(const Bytes& packet) {
    Bytes r(64, 0);
    unsigned sum = 0;
    // The reply opens with this sum, low byte first: command 0xAE with packet number 1 gives 0xAF,
    // then 0x00.
    for (std::uint8_t b : packet) sum += b;
    r[0] = static_cast<std::uint8_t>(sum);
    r[1] = static_cast<std::uint8_t>(sum >> 8);
    if (packet[0] == 0xB1) {
        r[8] = 0x11, r[9] = 0x6F, r[10] = 0xB4, r[11] = 0x01;
    } else if (packet[0] == 0xA6) {
        r[8] = 0x32;
    }
    return r;
}

std::vector<Bytes> packets() {
    std::vector<Bytes> out;
    for (const Bytes& w : the_bus.written) out.emplace_back(w.begin() + 1, w.end());
    return out;
}

const zemro::hid::Api& api() {
    static const zemro::hid::Api fake = [] {
        zemro::hid::Api a{};
        a.init = f_init;
        a.exit = f_exit;
        a.enumerate = f_enumerate;
        a.free_enumeration = f_free_enumeration;
        a.open = f_open;
        a.write = f_write;
        a.read_timeout = f_read_timeout;
        a.close = f_close;
        a.error = f_error;
        a.waits_on = &wait_clock;
        return a;
    }();
    return fake;
}

}  // namespace fake
