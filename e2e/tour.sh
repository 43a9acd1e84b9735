#!/usr/bin/env bash
# tour.sh BIN SHOTS: what scripts/run does without a display, on the X server in DISPLAY (it runs
# this under xvfb-run): vk_jointsim paced with joints 1 and 2, then through real X input
#  1. VarkonCanOpenTool (fresh settings): the connection dialog confirmed with its defaults, the
#     scan and the selection of joint 1 seen on the bus, the live plot running (SYNC and PDOs on
#     the bus), every parameter read again from the joint on the all-parameters page; closed;
#  2. VarkonCanableTool opening the same bus while the joint library's bench check
#     (vk_jointprobe, through the ControlCAN stand-in) talks to the joints.
# Screenshots of each step go to SHOTS; the paths are printed, then an account of the bus from the
# simulator's capture. Exit 0 only when every step did what it should.
set -euo pipefail
E2E_BIN=$(cd "$1" && pwd)
shots=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2elib.sh"
e2e_begin
export QT_QPA_PLATFORM=xcb

step() { echo "run: $*"; }

e2e_start_sim --joints 0:1,2
e2e_fresh_copy vk_uimap_tool mapper

step "VarkonCanOpenTool: the connection dialog with its defaults"
e2e_open_tool
program=$E2E_PROGRAM
dialog=$E2E_DIALOG
e2e_shot "$dialog" "$shots/connect-dialog.png"
e2e_click "$dialog" "$E2E_DIR/mapper/vk_uimap_tool" connect btnSubmit

step "VarkonCanOpenTool: connecting, scanning and selecting a joint"
window=$(e2e_window '^VarkonCanOpenTool')
e2e_wait_until "the scan" e2e_bus_says '^node state requests: 127 nodes \(1\.\.127\)'
e2e_wait_until "both joints to answer the scan" e2e_bus_says '^node states answered by nodes: 1 2$'
e2e_wait_until "joint 1 to be selected" e2e_bus_says '^SDO responses from nodes: 1 '
# The joint's dictionary is read on connecting (the dialog's default) under a progress display.
e2e_wait_until "the read of the connection to end" e2e_read_done "$program" 1
step "VarkonCanOpenTool: the live plot sampling joint 1"
e2e_wait_until "SYNC frames" e2e_bus_says '^SYNC: [1-9]'
e2e_wait_until "PDOs from joint 1" e2e_bus_says '^PDOs from nodes: 1 '
e2e_wait_until "a second of plotting" e2e_later_than $((SECONDS + 2))
e2e_shot "$window" "$shots/main-window-plot.png"

step "VarkonCanOpenTool: every parameter read from joint 1"
sdo_before=$(e2e_sdo_responses)
e2e_click "$window" "$E2E_DIR/mapper/vk_uimap_tool" main btnLoad
e2e_click "$window" "$E2E_DIR/mapper/vk_uimap_tool" page2 btnUpdate
e2e_wait_until "the parameters to be read" e2e_read_done "$program" $((sdo_before + 200))
e2e_shot "$window" "$shots/parameters.png"

e2e_close "$window" "$program" VarkonCanOpenTool
step "VarkonCanOpenTool: closed, the adapter released"

step "VarkonCanableTool: the bus while the joint library's bench check runs"
e2e_start monitor VarkonCanableTool
monitor=$E2E_LAST_PID
window=$(e2e_window '^VarkonCanableTool')
e2e_click "$window" "$E2E_BIN/vk_uimap_monitor" monitor btnOpen
e2e_wait_until "the monitor to hold the adapter" e2e_adapter_held
"$E2E_BIN/vk_jointprobe" 4 1000 >"$E2E_DIR/probe.log" 2>&1 ||
    { e2e_fail "the bench check failed"; exit 1; }
e2e_wait_until "the probe's frames in the monitor" e2e_later_than $((SECONDS + 1))
e2e_shot "$window" "$shots/bus-monitor.png"
e2e_close "$window" "$monitor" VarkonCanableTool
step "VarkonCanableTool: closed"

echo "run: what happened on the bus:"
e2e_bus_account
echo "run: every step done; screenshots in $shots"
