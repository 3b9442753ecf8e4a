// The unit as the update flow sees it: two things on the USB bus. Running its application
// firmware it is 04D8:00CD, which says whether it is attached and which version it runs; held in
// its bootloader it is 0416:3F00, which says whether it is attached and takes a new image. The
// flow talks to these two interfaces; the real ones ask the bus, tests put fakes in their place.
#pragma once

#include "isp.h"

#include <cstdint>
#include <span>
#include <string>

namespace zemro::update {

class RunningUnit {
public:
    virtual ~RunningUnit() = default;
    // 04D8:00CD is attached now. Never fails.
    virtual bool present() = 0;
    // The version the running firmware reports, "" when none was obtained; a failure of the
    // query is one line through `log`. Never fails.
    virtual std::string version(const isp::LogFn& log) = 0;
};

class Bootloader {
public:
    virtual ~Bootloader() = default;
    // 0416:3F00 is attached now. Never fails.
    virtual bool in_upgrade_mode() = 0;
    // Writes the image into APROM and starts it: true; false after a dry run, which stops before
    // the first byte is written. An error leaves with the device closed.
    virtual bool flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
                       const isp::ProgressFn& progress, bool dry_run) = 0;
};

// The unit on the real bus, through the probes and the flash sequence.
class UsbRunningUnit final : public RunningUnit {
public:
    bool present() override;
    std::string version(const isp::LogFn& log) override;
};

class UsbBootloader final : public Bootloader {
public:
    bool in_upgrade_mode() override;
    bool flash(std::span<const std::uint8_t> image, const isp::LogFn& log,
               const isp::ProgressFn& progress, bool dry_run) override;
};

}  // namespace zemro::update
