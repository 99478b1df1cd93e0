#!/usr/bin/env bash
# The real window, end to end: starts the program under a virtual X display
# with a fresh data folder, waits until the page has loaded through the
# custom scheme and its first command call was answered over the command
# channel, takes a screenshot, checks that a second launch hands over to the
# running window and exits 0 without opening the database again, and that
# SIGTERM closes the first instance cleanly.
#
#   tests/window_smoke.sh [path/to/qalix] [screenshot.png]
#
# Needs xvfb-run and dbus-run-session (single-instance hand-over runs over
# the session bus); the screenshot needs ImageMagick's `import` or `xwd`.
# Exits 77 (skipped) when xvfb-run or dbus-run-session is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(realpath "${1:-$here/build/qalix}")"
shot="${2:-${TMPDIR:-/tmp}/qalix-window-smoke.png}"
for tool in xvfb-run dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
[ -x "$bin" ] || { echo "no program at $bin"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"  # GTK and WebKit keep memory until exit
export NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"

cat > "$work/inner.sh" <<'INNER'
set -u
bin="$1"; work="$2"; shot="$3"
"$bin" > "$work/first.log" 2>&1 &
first=$!
fail() { echo "FAIL: $*"; echo "--- first instance output"; cat "$work/first.log"; kill "$first" 2>/dev/null; exit 1; }

# 1. The page loads and its first call comes back.
for _ in $(seq 1 150); do
  grep -q "front end connected: first call answered" "$work/first.log" && break
  kill -0 "$first" 2>/dev/null || fail "the program ended early"
  sleep 0.2
done
grep -q "front end connected: first call answered" "$work/first.log" || fail "the page made no call within 30 s"
grep "front end connected" "$work/first.log"
sleep 1  # let the page paint its answer

# 2. A screenshot of the whole screen.
if command -v import >/dev/null 2>&1; then
  import -window root "$shot" || fail "screenshot failed"
elif command -v xwd >/dev/null 2>&1; then
  xwd -root -silent -out "${shot%.png}.xwd" || fail "screenshot failed"
fi

# 3. A second launch hands over and ends with 0, without a database of its own.
timeout 20 "$bin" > "$work/second.log" 2>&1
second=$?
[ "$second" -eq 0 ] || { cat "$work/second.log"; fail "second launch exited $second"; }
kill -0 "$first" 2>/dev/null || fail "the first instance ended at the second launch"
[ "$(grep -c "opening database" "$work/first.log" "$work/second.log" | awk -F: '{s+=$2} END {print s}')" -eq 1 ] ||
  fail "the second launch opened the database"

# 4. SIGTERM closes the first instance through its normal exit.
kill -TERM "$first"
wait "$first"
status=$?
[ "$status" -eq 0 ] || fail "first instance exited $status"
grep -q "Qalix closed" "$work/first.log" || fail "no clean exit"
echo "window smoke: OK"
INNER

set +e
dbus-run-session -- xvfb-run -a -s "-screen 0 1366x768x24" bash "$work/inner.sh" "$bin" "$work" "$shot" > "$work/run.log" 2>&1
result=$?
set -e
grep -v -e '^dbus-daemon' -e 'SpiRegistry' "$work/run.log" || true
[ -f "$shot" ] && echo "screenshot: $shot"
exit "$result"
