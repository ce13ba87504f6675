# Shared by the benches that need a real display: a scratch folder, processes ended on
# exit, untimed readiness waits, and Xvfb with the openbox window manager and a tray
# (trayer) along the top. Source it, then call start_bench_desktop.
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Untimed readiness between the steps: polls the command for up to ten seconds.
wait_for() {
  local tries=0
  until eval "$1" >/dev/null 2>&1; do
    tries=$((tries + 1)); [ $tries -gt 200 ] && { echo "timed out: $1" >&2; exit 1; }
    sleep 0.05
  done
}

start_bench_desktop() {
  mkfifo "$scratch/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/displayfd" >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 number <"$scratch/displayfd"
  export DISPLAY=":$number" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
  trayer --edge top --align right --widthtype pixel --width 100 >/dev/null 2>&1 &
  pids+=($!)
}
