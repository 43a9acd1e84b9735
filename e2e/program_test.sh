#!/usr/bin/env bash
# End-to-end: the real VarkonCanOpenTool, operated only through X input against vk_jointsim with
# joints 1 and 2. Its connection dialog is confirmed with its defaults by a click; the capture
# of the bus must then show the node scan (a node-state request to every id 1..127, both joints
# answering) and the selection of joint 1 (its SDO answers). The main window is closed as a
# window manager closes it; the program must end with 0 and the simulator report the adapter
# free. Screenshots of the dialog and the connected window go to $E2E_ARTEFACTS.
# Run by ctest (label e2e) under xvfb-run; E2E_BIN is the directory of the programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2elib.sh"
e2e_begin

e2e_start_sim --joints 0:1,2
e2e_fresh_copy vk_uimap_tool mapper

e2e_open_tool
program=$E2E_PROGRAM
dialog=$E2E_DIALOG
e2e_shot "$dialog" "$E2E_ARTEFACTS/connect-dialog.png"
e2e_click "$dialog" "$E2E_DIR/mapper/vk_uimap_tool" connect btnSubmit

window=$(e2e_window '^VarkonCanOpenTool')
e2e_wait_until "the scan on the bus" e2e_bus_says '^node state requests: 127 nodes \(1\.\.127\)'
e2e_wait_until "both joints to answer" e2e_bus_says '^node states answered by nodes: 1 2$'
e2e_wait_until "joint 1 to be selected" e2e_bus_says '^SDO responses from nodes: 1 '
# The joint's dictionary is read on connecting (the dialog's default) while the window waits.
e2e_wait_until "the read of the connection to end" e2e_read_done "$program" 1
e2e_shot "$window" "$E2E_ARTEFACTS/main-window.png"

e2e_close "$window" "$program" VarkonCanOpenTool
e2e_bus_account
# Every frame on the bus was one of those above.
e2e_bus_says '^other frames: none$' || e2e_fail "frames the program should not have sent"
echo "e2e_program: connected, scanned, closed with the adapter released"
