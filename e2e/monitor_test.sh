#!/usr/bin/env bash
# End-to-end: the real VarkonCanableTool, operated only through X input against vk_jointsim's
# virtual adapter of bus 0. A click on "打开" opens the adapter (the simulator reports it held);
# another participant (vk_simctl) then sends 0x321 frames, which the monitor must show: its table,
# exported through the save dialog, holds them. A click on the send button sends the panel's
# default frame (id 0x01, 11 22 .. 88), which the bus capture must hold. Closing the window ends
# the program with the adapter released. Screenshots go to $E2E_ARTEFACTS.
# Run by ctest (label e2e) under xvfb-run; E2E_BIN is the directory of the programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2elib.sh"
e2e_begin

e2e_start_sim --no-joints

e2e_start monitor VarkonCanableTool
monitor=$E2E_LAST_PID
window=$(e2e_window '^VarkonCanableTool')
e2e_click "$window" "$E2E_BIN/vk_uimap_monitor" monitor btnOpen
e2e_wait_until "the monitor to hold the adapter" e2e_adapter_held

e2e_start peer vk_simctl --socket "$VK_SIMBUS" send 0 321#CAFE0001 0 100
e2e_wait_until "the peer's frames on the bus" "$E2E_BIN/vk_pcapsummary" "$E2E_PCAP" --has 321#CAFE0001
e2e_click "$window" "$E2E_BIN/vk_uimap_monitor" monitor btnSend
e2e_wait_until "the monitor's frame on the bus" \
    "$E2E_BIN/vk_pcapsummary" "$E2E_PCAP" --has 001#1122334455667788

# What the monitor shows, through its own export.
csv=$E2E_DIR/shown.csv
e2e_wait_until "the peer's frames in the table" e2e_exported_holds "$window" "$csv" "CA FE 00 01"
e2e_shot "$window" "$E2E_ARTEFACTS/bus-monitor.png"

e2e_close "$window" "$monitor" VarkonCanableTool
e2e_bus_account
echo "e2e_monitor: opened, showed the peer's frames, sent one frame, closed with the adapter released"
