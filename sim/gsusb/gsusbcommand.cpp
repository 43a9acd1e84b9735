/*
 * Parses the sub-commands of the gsusb control word and applies them to one virtual adapter: its
 * description, its CAN clock, failing or short requests, delayed or ignored bulk-out transfers,
 * injected faulty frames and its plug state. Each branch checks its argument count and values,
 * then calls an adapter setter and turns a refused setter into an error reply. Plug changes are
 * also passed to announceUnplugged.
 */
#include "gsusbcommand.h"

namespace gsusb_sim {
namespace {

using sim::commandError;
using sim::commandOk;

std::optional<uint8_t> requestNumber(const std::string& text) {
    const auto number = sim::parseNumber(text);
    // Request numbers must fit one byte, so "256" or "-1" give nullopt; which numbers are valid
    // requests is decided by the adapter's setters.
    if (!number || *number < 0 || *number > 255) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(*number);
}

std::string onOffCommand(const sim::Command& command, const std::function<void(bool)>& apply) {
    const auto on = sim::parseOnOff(command.arg(1));
    // Exactly the word and one value: "unplugged on" passes, while "unplugged" or "unplugged on
    // now" fails.
    if (command.args.size() != 2 || !on) {
        return commandError(command.arg(0) + " takes on or off");
    }
    apply(*on);
    return commandOk();
}

// Milliseconds up to a minute, or off (0).
std::string delayCommand(const sim::Command& command, const std::function<void(uint32_t)>& apply) {
    constexpr long long kMaxMs = 60000;
    // "off" maps to 0, so "bulk-late off" equals "bulk-late 0"; "bulk-late 0x3e8" is 1000 ms,
    // since parseNumber takes hex.
    const auto ms =
        command.arg(1) == "off" ? std::optional<long long>(0) : sim::parseNumber(command.arg(1));
    if (command.args.size() != 2 || !ms || *ms < 0 || *ms > kMaxMs) {
        return commandError(command.arg(0) + " takes milliseconds (0..60000) or off");
    }
    apply(static_cast<uint32_t>(*ms));
    return commandOk();
}

}  // namespace

std::string runGsUsbCommand(VirtualGsUsb& adapter, const sim::Command& command,
                            const std::function<void(bool unplugged)>& announceUnplugged) {
    const std::string what = command.arg(0);
    // With no sub-command the reply is the adapter's description after "ok ".
    if (what.empty()) {
        return commandOk(adapter.describe());
    }
    if (what == "clock" && command.args.size() == 2) {
        const auto hz = sim::parseNumber(command.arg(1));
        // The range check comes before the cast, so the value cannot wrap; the adapter can still
        // refuse the clock, and the error text names the cases.
        if (!hz || *hz <= 0 || *hz > UINT32_MAX || !adapter.setClock(static_cast<uint32_t>(*hz))) {
            return commandError(
                "clock takes 16000000, 48000000 or 170000000, while no host "
                "holds the adapter");
        }
        return commandOk();
    }
    if (what == "fail" && command.args.size() == 3) {
        const auto request = requestNumber(command.arg(1));
        const auto on = sim::parseOnOff(command.arg(2));
        if (!request || !on || !adapter.setRequestFails(*request, *on)) {
            return commandError("fail takes a request (0, 1, 2, 4, 5, 6) and on or off");
        }
        return commandOk();
    }
    if (what == "short" && command.args.size() == 3) {
        const auto request = requestNumber(command.arg(1));
        std::optional<uint16_t> bytes;
        // "off" leaves bytes empty; a count from 0 to 65535 is passed to the adapter as the short
        // length.
        if (command.arg(2) != "off") {
            const auto n = sim::parseNumber(command.arg(2));
            if (!n || *n < 0 || *n > UINT16_MAX) {
                return commandError("short takes a byte count or off");
            }
            bytes = static_cast<uint16_t>(*n);
        }
        if (!request || !adapter.setRequestShort(*request, bytes)) {
            return commandError("short takes a request (0, 1, 2, 4, 5, 6)");
        }
        return commandOk();
    }
    if (what == "bulk-ignore") {
        return onOffCommand(command, [&](bool on) { adapter.setBulkOutIgnored(on); });
    }
    if (what == "bulk-late") {
        return delayCommand(command, [&](uint32_t ms) { adapter.setBulkOutLateMs(ms); });
    }
    if (what == "bulk-busy") {
        return delayCommand(command, [&](uint32_t ms) { adapter.setBulkOutBusyMs(ms); });
    }
    if (what == "unplugged") {
        return onOffCommand(command, [&](bool on) {
            adapter.setUnplugged(on);
            announceUnplugged(on);
        });
    }
    if (what == "clear" && command.args.size() == 1) {
        adapter.clearFaults();
        // clear also marks the adapter plugged in, so the host connection is told unplugged is
        // off.
        announceUnplugged(false);
        return commandOk();
    }
    if (what == "inject") {
        bool injected = false;
        if (command.arg(1) == "truncated" && command.args.size() == 2) {
            injected = adapter.inject(VirtualGsUsb::Injection::Truncated);
        } else if (command.arg(1) == "error" && command.args.size() == 2) {
            injected = adapter.inject(VirtualGsUsb::Injection::ErrorFrame);
        } else if (command.arg(1) == "dlc" && command.args.size() == 3) {
            const auto dlc = sim::parseNumber(command.arg(2));
            // Only DLC codes 9 to 15 are taken, the codes above a classic frame's 8 bytes.
            if (!dlc || *dlc < 9 || *dlc > 15) {
                return commandError("inject dlc takes 9..15");
            }
            injected =
                adapter.inject(VirtualGsUsb::Injection::LengthAbove8, static_cast<uint8_t>(*dlc));
        } else {
            return commandError("inject takes truncated, error or dlc <9..15>");
        }
        // inject returns false unless a host holds a started channel.
        return injected ? commandOk() : commandError("no host holds a started channel");
    }
    return commandError(std::string("gsusb takes: ") + kGsUsbCommandUsage);
}

}  // namespace gsusb_sim
