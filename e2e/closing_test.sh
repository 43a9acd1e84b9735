#!/usr/bin/env bash
# End-to-end: closing the real VarkonCanOpenTool at two awkward moments, through X input only,
# against vk_jointsim with joint 1.
# 1. A profile velocity motion started from the control panel (the mode box clicked and its next
#    page taken with the arrow key, Send clicked) runs when the window is closed as a window manager
#    closes it: the program ends with 0, and the simulator shows the joint stopped (control word
#    7, no longer operation enabled).
# 2. The joint answers every SDO request 5 ms late, so the read of its dictionary on connecting
#    (277 answers) takes more than a second behind its modal progress display; the window is
#    closed while that display is shown: the program ends with 0, and the bus capture shows the
#    read begun but its last rows never asked for. The delay stays small against the program's
#    100 ms SDO time-outs: the joint's name, read on connecting before the dictionary, takes four
#    answers, and a failed read of it shows an error instead of the dictionary read.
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

# 2. The window closed while the dictionary read runs behind its progress display. The read asks
# for the rows in key order: an early row's object (1003:0, the third; the first two, 1000:0 and
# 1001:0, are among the objects the joint library may read as markers) is asked again once it has
# begun, the last rows' objects (60F4:0, 60FF:0, 6502:0) are not asked again if it was cut short.
first_row=601#4003100000000000
last_rows=(601#40F4600000000000 601#40FF600000000000 601#4002650000000000)
"$E2E_BIN/vk_simctl" --socket "$VK_SIMBUS" control "joint bus=0 node=1 sdo-delay 5" >/dev/null
first_before=$(e2e_frames "$first_row")
last_before=()
for row in "${last_rows[@]}"; do last_before+=("$(e2e_frames "$row")"); done
answers_before=$(e2e_sdo_responses)
e2e_open_tool
e2e_click "$E2E_DIALOG" "$mapper" connect btnSubmit
window=$(e2e_window '^VarkonCanOpenTool')
progress=$(e2e_window '^正在读取控制器数据')
e2e_shot "$progress" "$E2E_ARTEFACTS/reading.png"
e2e_close "$window" "$E2E_PROGRAM" VarkonCanOpenTool
e2e_capture_caught_up
[ "$(e2e_frames "$first_row")" -gt "$first_before" ] ||
    e2e_fail "the dictionary read never asked for its third row"
for i in "${!last_rows[@]}"; do
    [ "$(e2e_frames "${last_rows[i]}")" -eq "${last_before[i]}" ] ||
        e2e_fail "the dictionary was read to its end before the close (${last_rows[i]} asked)"
done
echo "e2e_closing: closed during the dictionary read," \
    "$(($(e2e_sdo_responses) - answers_before)) SDO answers since the connection began"
