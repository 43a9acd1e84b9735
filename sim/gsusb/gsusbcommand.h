// The "gsusb" word of the simulator's CONTROL texts, applied to one bus's virtual adapter
// (grammar in docs/simbus-protocol.md, "The virtual gs_usb adapter"). Runs on the thread that
// executes the command; the adapter is thread-safe.
#pragma once

#include <functional>
#include <string>

#include "commandregistry.h"
#include "virtualgsusb.h"

namespace gsusb_sim {

constexpr const char* kGsUsbCommandWord = "gsusb";
constexpr const char* kGsUsbCommandUsage =
    "bus=<n> [clock <hz> | fail <request> on|off | short <request> <bytes>|off | "
    "bulk-ignore on|off | bulk-late <ms>|off | bulk-busy <ms>|off | "
    "inject truncated|error|dlc <9..15> | unplugged on|off | clear]";

// The command's sub-command and arguments (the bus= option is the caller's). announceUnplugged
// tells the simulator's side (the FAULTS of the host connection) when the plug state changes.
std::string runGsUsbCommand(VirtualGsUsb& adapter, const sim::Command& command,
                            const std::function<void(bool unplugged)>& announceUnplugged);

}  // namespace gsusb_sim
