# Shell helpers of the end-to-end runs (sourced by e2e/tour.sh for scripts/run, the tests in e2e/
# and bench/program_figures): a vk_jointsim of the run's own with a capture of bus 0, windows
# found by title on the X server in DISPLAY, real mouse clicks and key presses through xdotool at
# the places the widget maps give (e2e/tools/uimap.h), screenshots, and waits for conditions with
# deadlines. Set E2E_BIN (the programs) before sourcing, then call e2e_begin.
#
# Every wait polls its condition until a deadline and fails with a message when the condition
# never holds; nothing waits a fixed time for something to happen.

E2E_TIMEOUT_S=${E2E_TIMEOUT_S:-60}
# The rows of a joint's dictionary that VarkonCanOpenTool reads on connecting (one SDO answer each).
readonly E2E_DICTIONARY_ROWS=277
E2E_PIDS=()

# e2e_begin: E2E_DIR, a directory of the run's own, and E2E_ARTEFACTS for its screenshots (kept
# when given, else inside E2E_DIR); at exit everything the run started is stopped, the logs of a
# failed run are shown, and E2E_DIR goes.
e2e_begin() {
    E2E_DIR=$(mktemp -d)
    E2E_ARTEFACTS=${E2E_ARTEFACTS:-$E2E_DIR/artefacts}
    mkdir -p "$E2E_ARTEFACTS"
    trap 'status=$?; e2e_cleanup; [ $status -eq 0 ] || e2e_show_logs; rm -rf "$E2E_DIR"' EXIT
}

# Every log of the run (the programs', the simulator's, the widget maps'), and the account of the
# bus capture, to standard error.
e2e_show_logs() {
    local log
    for log in "$E2E_DIR"/*.log "$E2E_DIR"/*/*.log; do
        [ -s "$log" ] || continue
        echo "== ${log#"$E2E_DIR"/}" >&2
        cat "$log" >&2
    done
    if [ -s "${E2E_PCAP:-}" ]; then
        echo "== bus capture" >&2
        e2e_bus_account >&2 || true
    fi
}

e2e_fail() {
    echo "e2e: $*" >&2
    return 1
}

# e2e_wait_until DESCRIPTION COMMAND...: runs COMMAND every 0.1 s until it succeeds, at most
# E2E_TIMEOUT_S seconds.
e2e_wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + E2E_TIMEOUT_S))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || { e2e_fail "timed out waiting for $what"; return 1; }
        sleep 0.1
    done
}

# e2e_start_sim [vk_jointsim options...]: starts the simulator paced, on a socket of the run's own
# and capturing bus 0 to $E2E_DIR/bus.pcap; exports VK_SIMBUS. E2E_SIM_PID is its process.
e2e_start_sim() {
    export VK_SIMBUS=$E2E_DIR/sim.sock
    E2E_PCAP=$E2E_DIR/bus.pcap
    "$E2E_BIN/vk_jointsim" --socket "$VK_SIMBUS" --pcap "$E2E_PCAP" --pacing "$@" \
        >"$E2E_DIR/sim.log" 2>&1 &
    E2E_SIM_PID=$!
    E2E_PIDS+=("$E2E_SIM_PID")
    e2e_wait_until "the simulator to listen" grep -q '^vk_jointsim: listening on ' \
        "$E2E_DIR/sim.log"
}

# e2e_start NAME PROGRAM [ARGS...]: starts a program of E2E_BIN in the background, its output in
# $E2E_DIR/NAME.log; E2E_LAST_PID is its process.
e2e_start() {
    local name=$1 program=$2
    shift 2
    "$E2E_BIN/$program" "$@" >"$E2E_DIR/$name.log" 2>&1 &
    E2E_LAST_PID=$!
    E2E_PIDS+=("$E2E_LAST_PID")
}

# Stops what the run started, newest first, by process id.
e2e_cleanup() {
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${E2E_PIDS[i]}" 2>/dev/null || true
        wait "${E2E_PIDS[i]}" 2>/dev/null || true
    done
    E2E_PIDS=()
}

# e2e_exits_within PID: waits (up to the deadline) for a process of this shell to end; its exit
# status, or 124 when it is still running.
e2e_exits_within() {
    local pid=$1 deadline=$((SECONDS + E2E_TIMEOUT_S))
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 124
        sleep 0.1
    done
    wait "$pid"
}

# e2e_close WINDOW PID NAME: closes the window as a window manager's close button does and waits
# for the program to end; fails unless it ended with 0 and left the adapter of bus 0 free.
e2e_close() {
    local window=$1 pid=$2 name=$3 status=0
    "$E2E_BIN/vk_xclose" "$window"
    e2e_exits_within "$pid" || status=$?
    [ "$status" -eq 0 ] || { e2e_fail "$name ended with $status"; return 1; }
    e2e_adapter_free || { e2e_fail "$name left the adapter held"; return 1; }
}

# e2e_open_tool [LAUNCHER...]: VarkonCanOpenTool started from its copy in $E2E_DIR/app (made
# fresh by e2e_fresh_copy when there is none), through LAUNCHER when given (a command that runs
# the program, such as env with its options), its output in $E2E_DIR/program.log; once its
# connection dialog is shown E2E_PROGRAM is its process and E2E_DIALOG the dialog's window.
e2e_open_tool() {
    [ -x "$E2E_DIR/app/VarkonCanOpenTool" ] || e2e_fresh_copy VarkonCanOpenTool
    "$@" "$E2E_DIR/app/VarkonCanOpenTool" >"$E2E_DIR/program.log" 2>&1 &
    E2E_PROGRAM=$!
    E2E_PIDS+=("$E2E_PROGRAM")
    E2E_DIALOG=$(e2e_window '^联机设置$')
}

# e2e_velocity_motion MAPPER [LAUNCHER...]: VarkonCanOpenTool opened (e2e_open_tool, through
# LAUNCHER when given) and connected to joint 1 with the connection dialog's defaults (the scan,
# the selection and the read of the joint's dictionary waited for), then a profile velocity motion
# started from its control panel: the mode box clicked and its next page taken with the arrow key
# (the keys go to the box's list, or to the box itself when the list is not open yet: either way
# the next page is taken), Send clicked, the joint seen in operation enabled. E2E_WINDOW is the
# main window; MAPPER the path of vk_uimap_tool.
e2e_velocity_motion() {
    local mapper=$1 before
    shift
    before=$(e2e_sdo_responses)
    e2e_open_tool "$@"
    e2e_click "$E2E_DIALOG" "$mapper" connect btnSubmit
    E2E_WINDOW=$(e2e_window '^VarkonCanOpenTool')
    e2e_wait_until "joint 1 to be selected" e2e_bus_says '^SDO responses from nodes: 1 '
    # Counted from this run's start: an earlier run's answers do not end the wait early.
    e2e_wait_until "the read of the connection to end" e2e_read_done "$E2E_PROGRAM" \
        $((${before:-0} + E2E_DICTIONARY_ROWS))
    e2e_click "$E2E_WINDOW" "$mapper" main cbxMode
    xdotool key --delay 50 Down Return
    e2e_click "$E2E_WINDOW" "$mapper" main btnSend
    e2e_wait_until "joint 1 to turn" e2e_operation_enabled 1
}

# e2e_window TITLE-REGEX: prints the id of the visible window of that title once there is one.
e2e_window() {
    local deadline=$((SECONDS + E2E_TIMEOUT_S)) id
    while :; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        [ $SECONDS -lt $deadline ] || { e2e_fail "no window \"$1\" appeared"; return 1; }
        sleep 0.1
    done
}

# e2e_no_window TITLE-REGEX: waits until no visible window has that title.
e2e_no_window() {
    e2e_wait_until "window \"$1\" to go" e2e_window_gone "$1"
}
e2e_window_gone() {
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]
}

# e2e_click WINDOW MAPPER LABEL OBJECT: a left click on the centre of the named widget. Where it
# is comes from the widget map (e2e/tools/uimap.h) that MAPPER (the path of vk_uimap_tool or
# vk_uimap_monitor; run it from a directory of its own, it keeps settings as the program does)
# makes on this X server for a window of this one's size; maps are kept per size.
e2e_click() {
    local window=$1 mapper=$2 label=$3 object=$4 X Y WIDTH HEIGHT SCREEN x y map
    eval "$(xdotool getwindowgeometry --shell "$window")"
    map=$E2E_DIR/$(basename "$mapper").${WIDTH}x${HEIGHT}.map
    if [ ! -s "$map" ]; then
        # What the mapper's loggers said went to its standard output with the map: a failed
        # run's is kept with its log.
        QT_QPA_PLATFORM=xcb "$mapper" "${WIDTH}x${HEIGHT}" >"$map" 2>"$map.log" ||
            { cat "$map" >>"$map.log"; rm -f "$map"; return 1; }
    fi
    read -r x y < <(awk -v l="$label" -v o="$object" '$1 == l && $2 == o { print $3, $4 }' "$map")
    [ -n "$x" ] || { e2e_fail "no $object in the $label map"; return 1; }
    xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
}

# e2e_keys WINDOW KEY...: key presses (xdotool key names) to the window, which gets the focus.
e2e_keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" key --delay 50 "$@"
}

# e2e_type WINDOW TEXT: types the text into the focused widget of the window.
e2e_type() {
    xdotool windowfocus --sync "$1" type --delay 20 "$2"
}

# e2e_shot WINDOW FILE: a screenshot of the window as it is on the screen (the part of the screen
# it covers).
e2e_shot() {
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2" && echo "screenshot: $2"
}

# e2e_bus_account: the account of the capture so far.
e2e_bus_account() {
    "$E2E_BIN/vk_pcapsummary" "$E2E_PCAP"
}

# e2e_bus_says PATTERN: the capture's account holds a line matching the extended regex.
e2e_bus_says() {
    e2e_bus_account | grep -Eq "$1"
}

# e2e_frames ID#HEX: how many frames with that standard id and exactly that data the capture holds.
e2e_frames() {
    "$E2E_BIN/vk_pcapsummary" "$E2E_PCAP" --count "$1"
}

# e2e_capture_caught_up: waits until the capture holds every frame that reached the simulator before
# the call: a marker frame (an identifier no participant uses) is put on the bus behind them, and
# the bus writes its frames in the order they came.
e2e_capture_caught_up() {
    local marker=7F0#E2E0 before
    before=$(e2e_frames "$marker")
    "$E2E_BIN/vk_simctl" --socket "$VK_SIMBUS" send 0 "$marker" 1 >/dev/null
    e2e_wait_until "the marker frame in the capture" e2e_more_frames "$marker" "$before"
}
e2e_more_frames() {
    [ "$(e2e_frames "$1")" -gt "$2" ]
}

# e2e_adapter_free: the simulator reports the gs_usb adapter of bus 0 free (no program holds it).
e2e_adapter_free() {
    "$E2E_BIN/vk_simctl" --socket "$VK_SIMBUS" list | grep -q '^bus 0 .*gsusb=free'
}

# e2e_fresh_copy PROGRAM [DIR]: PROGRAM of E2E_BIN copied into $E2E_DIR/DIR (default app), so that
# it starts with no settings of an earlier run (a program keeps its settings in config/ beside
# itself). The suite's shared libraries, which the programs find beside themselves, are linked in.
e2e_fresh_copy() {
    local dir=$E2E_DIR/${2:-app} library
    mkdir -p "$dir"
    cp "$E2E_BIN/$1" "$dir/"
    for library in "$E2E_BIN"/*.so*; do
        ln -sf "$library" "$dir/"
    done
}

e2e_adapter_held() {
    "$E2E_BIN/vk_simctl" --socket "$VK_SIMBUS" list | grep -q '^bus 0 .*gsusb=in-use'
}

# e2e_exported_holds WINDOW CSV TEXT: exports the monitor's table through its save dialog
# ("导出", then the file name typed into the dialog) and looks for TEXT in the file.
e2e_exported_holds() {
    local window=$1 csv=$2 text=$3 dialog
    rm -f "$csv"
    e2e_click "$window" "$E2E_BIN/vk_uimap_monitor" monitor btnExport
    dialog=$(e2e_window '^保存表格$')
    e2e_keys "$dialog" ctrl+a
    e2e_type "$dialog" "$csv"
    e2e_keys "$dialog" Return
    e2e_wait_until "the export" test -s "$csv"
    grep -qi "$text" "$csv"
}

# e2e_later_than SECONDS-VALUE: true once the shell's SECONDS has reached it (to let a display
# run for a while: the screenshots show some history).
e2e_later_than() {
    [ $SECONDS -ge "$1" ]
}

# The number of SDO responses in the capture so far.
e2e_sdo_responses() {
    e2e_bus_account | sed -n 's/^SDO responses from nodes: .*(\([0-9]*\) frames.*/\1/p'
}

# e2e_sdo_quiet_after COUNT: at least COUNT SDO responses captured, and no new one for half a
# second (a page's read of every parameter has ended).
e2e_sdo_quiet_after() {
    local before
    before=$(e2e_sdo_responses)
    [ "$before" -ge "$1" ] || return 1
    sleep 0.5
    [ "$(e2e_sdo_responses)" -eq "$before" ]
}

# e2e_alone PID: the process shows exactly one window (no progress display or dialog over it).
e2e_alone() {
    [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -eq 1 ]
}

# e2e_read_done PID COUNT: a read of the program's has ended: at least COUNT SDO responses
# captured, no progress display shown, and no new response for half a second.
e2e_read_done() {
    e2e_alone "$1" && e2e_sdo_quiet_after "$2" && e2e_alone "$1"
}

# e2e_joint_object NODE INDEX:SUB: what the simulated joint NODE on bus 0 holds (decimal).
e2e_joint_object() {
    "$E2E_BIN/vk_simctl" --socket "$VK_SIMBUS" control "joint bus=0 node=$1 get $2" |
        sed -n 's/^ok //p'
}

# e2e_operation_enabled NODE: the joint's status word says "operation enabled" (CiA 402).
e2e_operation_enabled() {
    local status
    status=$(e2e_joint_object "$1" 6041:0)
    [ -n "$status" ] && [ $((status & 0x6F)) -eq $((0x27)) ]
}

