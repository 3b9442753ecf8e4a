// One USB device played by this computer through the Linux kernel's USB gadget framework: a HID
// function made in configfs and bound to a USB device controller (UDC). The host at the other end
// of the cable (or the same kernel, through dummy_hcd) enumerates it as a real HID device, and its
// reports pass through the function's character device /dev/hidgN.
//
// Needs root, configfs mounted on /sys/kernel/config and the modules libcomposite and usb_f_hid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zemro::simunit {

// What the host sees of the device: its ids and the strings it asks for.
struct GadgetIdentity {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::string manufacturer;
    std::string product;
};

// The UDCs of this computer that no gadget holds now, in name order.
std::vector<std::string> free_udcs();

// The name of unit `unit`'s gadget in this process: "zemro-sim-<process id>-unit<n>".
std::string gadget_name(unsigned unit);

// Takes the gadgets of zemro-sim runs that have ended without taking them down (a process that
// was killed) off the bus and removes them, so that their UDCs are free again. Gives their names.
std::vector<std::string> remove_leftover_gadgets();

class UsbGadget {
public:
    // Makes the gadget `name` in configfs with one HID function whose reports are 64 bytes, sent
    // in packets of `packet_bytes` (64: each report fills a packet; larger: every report ends
    // in a short packet). Throws std::runtime_error with a sentence for a person when the gadget
    // cannot be made.
    UsbGadget(std::string name, std::string udc, unsigned packet_bytes);
    // Leaves the bus and removes the gadget again.
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    // Comes onto the bus as `who`: the host sees a device plugged in. Opens /dev/hidgN.
    void bind(const GadgetIdentity& who);
    // Leaves the bus: the host sees the device unplugged. Closes /dev/hidgN.
    void unbind();

    bool bound() const { return fd_ >= 0; }
    // /dev/hidgN while bound, else -1: reads give the host's output reports, writes send input
    // reports. Opened non-blocking.
    int fd() const { return fd_; }
    const std::string& udc() const { return udc_; }

private:
    void remove_tree();

    std::string dir_;  // /sys/kernel/config/usb_gadget/<name>
    std::string udc_;
    int fd_ = -1;
};

}  // namespace zemro::simunit
