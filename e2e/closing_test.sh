#!/usr/bin/env bash
# End-to-end: closing the real VarkonCanOpenTool at two awkward moments, through X input only,
# against vk_jointsim with joint 1.
# 1. A profile velocity motion started from the control panel (the mode box clicked and its next
#    page taken with the arrow key, Send clicked) runs when the window is closed as a window manager
#    closes it: the program ends with 0, and the simulator shows the joint stopped (control word
#    7, no longer operation enabled).
# 2. The joint answers every SDO request 5 ms late, so the read of its dictionary on connecting
#    (277 answers) takes more than a second behind its modal progress display; the window is
#    closed while that display is shown: the program ends with 0 without reading the rest of the
#    dictionary. The delay stays small against the program's 100 ms SDO time-outs: the joint's name,
#    read on connecting before the dictionary, takes four answers, and a failed read of it shows an
#    error instead of the dictionary read.
# Run by ctest (label e2e) under xvfb-run; E2E_BIN is the directory of the programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2elib.sh"
e2e_begin

mapper=$E2E_DIR/mapper/vk_uimap_tool

e2e_start_sim --joints 0:1
e2e_fresh_copy vk_uimap_tool mapper

# 1. A running motion when the window closes.
e2e_velocity_motion "$mapper"
e2e_shot "$E2E_WINDOW" "$E2E_ARTEFACTS/motion-running.png"
e2e_close "$E2E_WINDOW" "$E2E_PROGRAM" VarkonCanOpenTool
[ "$(e2e_joint_object 1 6040:0)" = 7 ] || e2e_fail "the last control word was not 7"
e2e_operation_enabled 1 && e2e_fail "joint 1 still operation enabled after the program ended"
echo "e2e_closing: the motion was stopped when the window closed"

# 2. The window closed while the dictionary read runs behind its progress display.
"$E2E_BIN/vk_simctl" --socket "$VK_SIMBUS" control "joint bus=0 node=1 sdo-delay 5" >/dev/null
e2e_open_tool
e2e_click "$E2E_DIALOG" "$mapper" connect btnSubmit
window=$(e2e_window '^VarkonCanOpenTool')
progress=$(e2e_window '^正在读取控制器数据')
e2e_shot "$progress" "$E2E_ARTEFACTS/reading.png"
before=$(e2e_sdo_responses)
e2e_close "$window" "$E2E_PROGRAM" VarkonCanOpenTool
after=$(e2e_sdo_responses)
[ $((after - before)) -lt $E2E_DICTIONARY_ROWS ] ||
    e2e_fail "the dictionary was read to its end ($((after - before)) answers) before the close"
echo "e2e_closing: closed during the dictionary read after $((after - before)) answers"
