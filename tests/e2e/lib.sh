# Shared helpers for the end-to-end tests: each test runs the real binary on its own Xvfb
# with a fresh home folder and cleans up every process it starts.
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
    if [ -n "${DISPLAY:-}" ] && command -v xwd >/dev/null; then
      xwd -root -silent > "$E2E_ARTIFACTS/$(basename "$0" .sh)-failure.xwd" 2>/dev/null || true
      echo "screenshot: $E2E_ARTIFACTS/$(basename "$0" .sh)-failure.xwd" >&2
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

# Polls a command until it succeeds or the deadline (seconds, default 10) passes.
wait_for() {
  local deadline=$(( $(date +%s%N) / 1000000 + ${2:-10} * 1000 ))
  while ! eval "$1" >/dev/null 2>&1; do
    [ $(( $(date +%s%N) / 1000000 )) -gt "$deadline" ] && return 1
    sleep 0.05
  done
  return 0
}

# Starts an X server on a free display and exports DISPLAY.
start_xvfb() {
  local fifo="$E2E_TMP/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  local number
  read -r -t 10 number <"$fifo" || fail "Xvfb did not start"
  export DISPLAY=":$number"
  export QT_QPA_PLATFORM=xcb
  wait_for "xdpyinfo" 10 || fail "X server $DISPLAY does not answer"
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

window_mapped() {  # window_mapped "Quorvil v1.01"
  xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

QUORVIL=${1:?usage: $0 /path/to/quorvil}

# Builds the helper that grabs keys as another X client would; its path is in GRAB_KEY.
build_grab_key() {
  GRAB_KEY="$E2E_TMP/grab_key"
  cc -o "$GRAB_KEY" "$(dirname "${BASH_SOURCE[0]}")/helpers/grab_key.c" \
    $(pkg-config --cflags --libs xcb xcb-keysyms x11) || fail "cannot build the key-grabbing helper"
}
