# A copy with pasting on reaches a real terminal through XTEST: the snippet arrives at the
# terminal exactly, without a Return, and the clipboard holds it while the program runs.
QUORVIL=${1:?usage: $0 /path/to/quorvil}
source "$(dirname "$0")/lib.sh"
TEST_BINARY="$(dirname "$QUORVIL")/tests/test_x11_paste"
[ -x "$TEST_BINARY" ] || fail "missing $TEST_BINARY"
start_xvfb
make_home
target="$E2E_TMP/received"
start_receiving_terminal "$target" 80x10+0+0
# The pointer rests outside the terminal, so only the program's focus change can direct
# the keys there.
xdotool mousemove 1000 700
QUORVIL_PASTE_TARGET="$target" QT_QPA_PLATFORM=xcb "$TEST_BINARY" || fail "paste test failed"
echo "e2e x11 paste: passed"
