#!/usr/bin/env bash
# End-to-end: SIGTERM, SIGINT and SIGHUP end the real VarkonCanOpenTool as closing its window
# does, against vk_jointsim with joint 1. For each signal in turn, a fresh copy of the program
# (no settings of the row before) is connected through its dialog and a profile velocity motion
# is started from its control panel, as a user does through X input; then the signal goes to the
# program's process (only to it): the program must end with 0 and leave the adapter free, and the
# simulator must show the joint stopped (control word 7, no longer operation enabled).
# A shell starts a background command with SIGINT ignored, as it is for a background job; the
# program is started with the default actions of the three signals, as from a terminal.
# Run by ctest (label e2e) under xvfb-run; E2E_BIN is the directory of the programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2elib.sh"
e2e_begin

mapper=$E2E_DIR/mapper/vk_uimap_tool

e2e_start_sim --joints 0:1
e2e_fresh_copy vk_uimap_tool mapper

for signal in TERM INT HUP; do
    rm -rf "$E2E_DIR/app"
    e2e_velocity_motion "$mapper" env --default-signal=TERM,INT,HUP
    e2e_shot "$E2E_WINDOW" "$E2E_ARTEFACTS/motion-running-before-sig$signal.png"
    kill -s "$signal" "$E2E_PROGRAM"
    status=0
    e2e_exits_within "$E2E_PROGRAM" || status=$?
    [ "$status" -eq 0 ] || e2e_fail "SIG$signal: the program ended with $status"
    e2e_adapter_free || e2e_fail "SIG$signal: the program left the adapter held"
    [ "$(e2e_joint_object 1 6040:0)" = 7 ] || e2e_fail "SIG$signal: the last control word was not 7"
    e2e_operation_enabled 1 && e2e_fail "SIG$signal: joint 1 still operation enabled"
    echo "e2e_signals: SIG$signal ended the program with 0 and the joint stopped"
done
