# Shared helpers for the end-to-end tests: each test runs the real binary on its own Xvfb,
# under a window manager as a desktop has one, with a fresh home folder, and cleans up every
# process it starts. Tests wait for readiness (a window mapped or focused, a file written),
# never for a fixed time.
set -u

E2E_PIDS=()
E2E_TMP=$(mktemp -d /tmp/quorvil-e2e.XXXXXX)
E2E_FAILED=0
E2E_ARTIFACTS=${E2E_ARTIFACTS:-${TMPDIR:-/tmp}/quorvil-e2e-artifacts}

# Ends every process the test started: SIGTERM, and SIGKILL for whatever has not ended two
# seconds later.
stop_e2e_processes() {
  local pid waited=0
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  while [ $waited -lt 40 ]; do
    local alive=0
    for pid in "${E2E_PIDS[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.05; waited=$((waited + 1))
  done
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
}

e2e_cleanup() {
  local status=$?
  if [ "$status" -ne 0 ] || [ "$E2E_FAILED" -ne 0 ]; then
    mkdir -p "$E2E_ARTIFACTS"
    # The screen as shown (xwd -root draws some windows black that the screen shows).
    if [ -n "${DISPLAY:-}" ] && python3 "$(dirname "${BASH_SOURCE[0]}")/helpers/look_at_screen.py" \
         "$E2E_ARTIFACTS/$(basename "$0" .sh)-failure.png" >/dev/null 2>&1; then
      echo "screenshot: $E2E_ARTIFACTS/$(basename "$0" .sh)-failure.png" >&2
    fi
  fi
  stop_e2e_processes
  rm -rf "$E2E_TMP"
  exit "$status"
}
trap e2e_cleanup EXIT

fail() {
  E2E_FAILED=1
  echo "FAIL: $*" >&2
  exit 1
}

# A test that cannot run must not read as passed: a missing program ends it as skipped
# (status 77, which CTest reports as such), or as failed in CI (CI set), where
# scripts/setup.sh installs every program the tests use. Each argument is a program on PATH.
need_programs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || missing_requirement "$program"
  done
}

# Ends the test for something it needs that is not there (named by the argument).
missing_requirement() {
  case "${CI:-}" in
    ""|0|false) echo "SKIP: needs $1, which this machine lacks"; exit 77 ;;
    *) fail "needs $1, which this machine lacks (CI installs it: scripts/setup.sh)" ;;
  esac
}

# Polls a command until it succeeds or the deadline (seconds, default 10) passes.
wait_for() {
  local deadline=$(( $(date +%s%N) / 1000000 + ${2:-10} * 1000 ))
  while ! eval "$1" >/dev/null 2>&1; do
    [ $(( $(date +%s%N) / 1000000 )) -gt "$deadline" ] && return 1
    sleep 0.05
  done
  return 0
}

# Starts an X server on a free display and exports DISPLAY, then a window manager on it, as
# a user's desktop has one: it places, decorates and focuses the windows the tests drive.
start_xvfb() {
  start_bare_xvfb
  start_window_manager
}

# An X server alone, for a test that brings its own desktop or needs none. -displayfd
# alone takes the lowest free number, where every other run on this machine starts too
# (a running server's lock was seen removed by one of them), so a random high number is
# asked for, and another one while it is taken.
start_bare_xvfb() {
  local attempt fifo pid number=
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    fifo="$E2E_TMP/displayfd-$attempt"
    mkfifo "$fifo"
    # -noreset: by default the server resets whenever its last client leaves, and a client
    # connecting meanwhile (the window manager after xdpyinfo) is refused.
    Xvfb ":$((100 + RANDOM % 3900))" -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp \
      3>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
    pid=$!
    # The server writes its number once it listens, or ends when the number is taken.
    read -r -t 10 number <"$fifo"
    [ -n "$number" ] && break
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  done
  [ -n "$number" ] || fail "Xvfb did not start: $(tail -5 "$E2E_TMP/xvfb.log")"
  E2E_PIDS+=($pid)
  export DISPLAY=":$number"
  export QT_QPA_PLATFORM=xcb
  wait_for "xdpyinfo" 10 || fail "X server $DISPLAY does not answer"
  # Keys from xdotool come from the server's XTEST keyboard. The first one makes it the
  # current keyboard, and every client is told of a new keyboard (a program holding global
  # shortcuts grabs them again then). A user's keyboard is current before any shortcut is
  # pressed: so is this one, before any program starts.
  xdotool key shift || fail "xdotool cannot type on $DISPLAY"
}

# Starts openbox on $DISPLAY with its own home, so nothing of the real account is read or
# written, and waits until it manages the screen.
start_window_manager() {
  local home="$E2E_TMP/window-manager"
  mkdir -p "$home"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for window_manager_ready 10 ||
    fail "openbox did not start on $DISPLAY: $(cat "$E2E_TMP/openbox.log"); Xvfb: $(tail -5 "$E2E_TMP/xvfb.log")"
}

# A window manager announces itself through _NET_SUPPORTING_WM_CHECK on the root window,
# naming a window of its own that carries its name; it sets this once it manages the screen.
window_manager_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
  [ -n "$check" ] && [ "$check" != 0x0 ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}

# A fresh home folder with the welcome alert suppressed, as every run after the first.
make_home() {
  export HOME="$E2E_TMP/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -p "$XDG_CONFIG_HOME/olmek" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf '[General]\nNoWelcome=1\n%s\n' "${1:-}" > "$XDG_CONFIG_HOME/olmek/Quorvil.conf"
}

# Starts the program under test in the background; its pid is in QUORVIL_PID.
start_quorvil() {
  "$QUORVIL" "$@" >"$E2E_TMP/quorvil.log" 2>&1 &
  QUORVIL_PID=$!
  E2E_PIDS+=($QUORVIL_PID)
}

# Starts an xterm whose input goes, raw and unechoed, into the file $1: every byte pasted
# reaches it at once, and a Return would show as a line feed. $2 is its X geometry.
start_receiving_terminal() {
  : > "$1"
  LC_ALL=C.UTF-8 xterm -u8 -geometry "${2:-80x10+0+0}" -e sh -c "stty -icanon -echo; exec cat > '$1'" &
  E2E_PIDS+=($!)
  wait_for "xdotool search --onlyvisible --class xterm" 10 || fail "xterm did not map"
}

# Proves that nothing followed the text in file $2 into the receiving terminal writing file
# $1 (a Return, say): a key typed now reaches the terminal after anything the program has
# posted, so the file must end as that text and this key alone.
nothing_after_in_terminal() {  # nothing_after_in_terminal RECEIVED EXPECTED_TEXT_FILE
  local terminal expected="$E2E_TMP/expected-with-marker"
  terminal=$(xdotool search --onlyvisible --class xterm | head -1)
  wait_for "window_focused $terminal" 10 || { echo "the terminal does not have the focus" >&2; return 1; }
  { cat "$2"; printf '#'; } > "$expected"
  xdotool type '#'
  wait_for "cmp -s '$1' '$expected'" 10 || { echo "the terminal received: $(od -c "$1")" >&2; return 1; }
}

window_mapped() {  # window_mapped "Quorvil v1.01"
  xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# Waits until the program under test listens for later starts, so that a --toggle or --quit
# sent now reaches it instead of starting a second one.
wait_for_instance() {  # wait_for_instance [seconds]
  wait_for "find '$XDG_RUNTIME_DIR' -maxdepth 1 -name 'quorvil-*.socket' -type s | grep -q ." "${1:-10}"
}

# The first visible window named exactly $1 (empty when there is none).
window_id() {  # window_id "Quorvil v1.01"
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}

# Whether window $1 takes the keyboard: the window manager made it the active window and the
# X server gives it the input focus. A window that has it also takes clicks and keys.
window_focused() {
  [ -n "$1" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] &&
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# Waits until the window named $1 is mapped and has the focus; its id is then in WINDOW.
# The program activates each window it shows, so this is the moment it takes input.
wait_for_focused_window() {  # wait_for_focused_window "Quorvil v1.01" [seconds]
  WINDOW=
  if ! wait_for "WINDOW=\$(window_id \"$1\") && window_focused \"\$WINDOW\"" "${2:-10}"; then
    echo "no focused window '$1': $(focus_report)" >&2
    return 1
  fi
  WINDOW=$(window_id "$1")
}

# What has the focus and what is mapped, for a failure message.
focus_report() {
  local active focus
  active=$(xdotool getactivewindow 2>/dev/null) focus=$(xdotool getwindowfocus 2>/dev/null)
  echo "active window ${active:-none} '$(xdotool getwindowname "${active:-0}" 2>/dev/null)'," \
    "input focus ${focus:-none} '$(xdotool getwindowname "${focus:-0}" 2>/dev/null)'," \
    "the program's windows: $(program_windows | tr '\n' ';')" \
    "named Quorvil v1.01, mapped or not: $(xdotool search --name '^Quorvil v1.01$' 2>/dev/null | tr '\n' ' ')"
}

# Asks the window manager to activate window $1 and waits until it has the focus.
focus_window() {  # focus_window ID [seconds]
  xdotool windowactivate "$1" 2>/dev/null
  wait_for "window_focused $1" "${2:-10}"
}

# The outer rectangle of window $1 on the screen, decorations included, in FRAME_X, FRAME_Y,
# FRAME_W and FRAME_H. Read from xwininfo and the window manager's _NET_FRAME_EXTENTS:
# xdotool getwindowgeometry counts a reparenting window manager's frame offset twice.
window_frame() {  # window_frame ID
  local info extents left=0 right=0 top=0 bottom=0
  info=$(xwininfo -id "$1") || return 1
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | awk -F' = ' '/=/ {print $2}' | tr -d ,)
  [ -n "$extents" ] && read -r left right top bottom <<<"$extents"
  FRAME_X=$(( $(awk '/Absolute upper-left X/ {print $NF}' <<<"$info") - left ))
  FRAME_Y=$(( $(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info") - top ))
  FRAME_W=$(( $(awk '/^  Width:/ {print $NF}' <<<"$info") + left + right ))
  FRAME_H=$(( $(awk '/^  Height:/ {print $NF}' <<<"$info") + top + bottom ))
}

# Saves window $1 as $shots/$2.png and fails unless it shows more than one colour, both as
# the window holds it (xwd of the window) and as the screen shows it at its place.
look_at() {  # look_at WINDOW NAME
  local colours x y width height helpers
  helpers="$(dirname "${BASH_SOURCE[0]}")/helpers"
  xwd -silent -id "$1" > "$E2E_TMP/$2.xwd" || fail "no picture of $2"
  colours=$(python3 "$helpers/look_at_xwd.py" "$E2E_TMP/$2.xwd" "$shots/$2.png") ||
    fail "cannot read the picture of $2"
  [ "${colours:-0}" -gt 1 ] || fail "$2 is one flat colour ($shots/$2.png): drawn blank"
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "x="$NF} /Absolute upper-left Y/{print "y="$NF}
                                   /^ *Width:/{print "width="$NF} /^ *Height:/{print "height="$NF}')"
  colours=$(python3 "$helpers/look_at_screen.py" "$shots/$2-on-screen.png" "$x" "$y" "$width" "$height") ||
    fail "cannot read the screen at the place of $2"
  [ "${colours:-0}" -gt 1 ] ||
    fail "$2 shows as one flat colour on the screen ($shots/$2-on-screen.png): drawn blank there"
}
# The window with the keyboard other than the snippet window ($MAIN): a sheet or alert over it.
other_focused_window() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ -n "$active" ] && [ "$active" != "$MAIN" ] && window_focused "$active" && echo "$active"
}
# The visible windows of the program under test, one "id name" a line.
program_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$QUORVIL_PID" 2>/dev/null); do
    echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"
  done
}

QUORVIL=${1:?usage: $0 /path/to/quorvil}

# The helper that grabs keys as another X client would (CMake target grab_key, passed in
# QUORVIL_GRAB_KEY; by default beside the test programs); its path is in GRAB_KEY.
build_grab_key() {
  GRAB_KEY=${QUORVIL_GRAB_KEY:-$(dirname "$QUORVIL")/tests/grab_key}
  [ -x "$GRAB_KEY" ] || fail "missing the key-grabbing helper $GRAB_KEY (cmake --build . --target grab_key)"
}

# A private bus with no service folders, so only what the test starts answers on it; its
# address in BUS_ADDRESS. $1 names it (session, system).
start_private_bus() {
  local fifo="$E2E_TMP/bus-address-$1"
  mkfifo "$fifo"
  dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/../fixtures/private_session_bus.conf" --nofork \
    --print-address=3 3>"$fifo" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  read -r -t 10 BUS_ADDRESS <"$fifo" || fail "dbus-daemon did not start"
}

# Whether the private session bus has a client called $1.
bus_has_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
