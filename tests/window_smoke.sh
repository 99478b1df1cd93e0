#!/usr/bin/env bash
# The real window, end to end: starts the program under a virtual X display
# with a fresh data folder, waits until the page has loaded through the
# custom scheme and its first command call was answered over the command
# channel, checks that the screen shows more than one colour, checks that a
# second launch hands over to the running window and exits 0 without opening
# the database again, and that SIGTERM closes the first instance cleanly.
# Then it looks at the window as a person would: WebKitWebDriver starts the
# program with --automation on another fresh data folder, the session reads
# the setup wizard's heading from the window's page, and the window's
# screenshot (saved to the given path) must not be a single colour.
#
#   tests/window_smoke.sh [path/to/qalix] [screenshot.png]
#
# Needs xvfb-run and dbus-run-session (single-instance hand-over runs over
# the session bus), WebKitWebDriver, curl and jq, and ImageMagick's `import`
# and `identify`. Exits 77 (skipped) when one of them is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(realpath "${1:-$here/build/qalix}")"
shot="${2:-${TMPDIR:-/tmp}/qalix-window-smoke.png}"
for tool in xvfb-run dbus-run-session WebKitWebDriver curl jq import identify base64; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
[ -x "$bin" ] || { echo "no program at $bin"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work" 2>/dev/null || true' EXIT
export XDG_DATA_HOME="$work/data"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"  # GTK and WebKit keep memory until exit
export NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"

cat > "$work/inner.sh" <<'INNER'
set -u
bin="$1"; work="$2"; shot="$3"
# Each wait polls for what it checks, for as long as the whole run has left:
# the one limit only stops a hang, and says what was awaited before ctest's
# own limit (1200 s) ends the run unexplained. Under the sanitizers on a
# machine held at five times its cores a start took 30 s, and once over
# five minutes, before the page's first call, with the program busy
# throughout (migrating, writing its backup).
limit=1100
deadline=$((SECONDS + limit))
left() { local s=$((deadline - SECONDS)); [ "$s" -gt 0 ] && echo "$s" || echo 1; }

# 0. A database that cannot be opened: the blocking message stays up (the
#    program waits for it, with no window of its own) and the process ends
#    with status 1. SIGTERM stands in for the user's click on OK.
mkdir -p "$work/broken/com.qalix.pos"
echo "this is not a database" > "$work/broken/com.qalix.pos/zuq.db"
XDG_DATA_HOME="$work/broken" "$bin" > "$work/broken.log" 2>&1 &
broken=$!
while [ "$SECONDS" -lt "$deadline" ]; do
  grep -q "cannot open database" "$work/broken.log" && break
  sleep 0.2
done
sleep 1
if ! grep -q "cannot open database" "$work/broken.log" || ! kill -0 "$broken" 2>/dev/null; then
  echo "FAIL: no blocking message for a broken database"; cat "$work/broken.log"; exit 1
fi
[ -n "${SMOKE_FAILURE_SHOT:-}" ] && command -v import >/dev/null 2>&1 && import -window root "$SMOKE_FAILURE_SHOT"
kill -TERM "$broken"
wait "$broken"
status=$?
[ "$status" -eq 1 ] || { echo "FAIL: a failed start exited $status"; exit 1; }
grep -q "this is not a database" "$work/broken/com.qalix.pos/zuq.db" || { echo "FAIL: the broken file was changed"; exit 1; }

"$bin" > "$work/first.log" 2>&1 &
first=$!
fail() { echo "FAIL: $*"; echo "--- first instance output"; cat "$work/first.log"; kill "$first" 2>/dev/null; exit 1; }

# 1. The page loads and its first call comes back.
while [ "$SECONDS" -lt "$deadline" ]; do
  grep -q "front end connected: first call answered" "$work/first.log" && break
  kill -0 "$first" 2>/dev/null || fail "the program ended early"
  sleep 0.2
done
grep -q "front end connected: first call answered" "$work/first.log" || fail "the page made no call within $limit s of the run"
grep "front end connected" "$work/first.log"

# 2. The screen shows the page, not a blank window: the page paints its
#    answer.
colours=1
while [ "$SECONDS" -lt "$deadline" ]; do
  sleep 1
  import -window root "$work/screen.png" || fail "screenshot failed"
  colours="$(identify -format '%k' "$work/screen.png")"
  [ "$colours" -gt 1 ] && break
done
echo "screen: $colours colours"
[ "$colours" -gt 1 ] || fail "the screen stays a single colour"

# 3. A second launch hands over and ends with 0, without a database of its own.
timeout "$(left)" "$bin" > "$work/second.log" 2>&1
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

# 5. What a person sees: the automation session reads the wizard's heading
#    and takes the window's screenshot.
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/driven"
XDG_DATA_HOME="$work/driven" WebKitWebDriver --port="$port" > "$work/driver.log" 2>&1 &
driver=$!
dfail() { echo "--- driver output"; cat "$work/driver.log"; kill "$driver" 2>/dev/null; fail "$@"; }
wd() {  # wd METHOD PATH [JSON]: the answer's value, or nothing on a WebDriver error
  local out
  out="$(curl -s -X "$1" "http://127.0.0.1:$port$2" -H 'Content-Type: application/json' ${3:+-d "$3"})" || return 1
  jq -e 'has("value") and ((.value | type) != "object" or (.value | has("error") | not))' <<<"$out" >/dev/null || {
    echo "$out" >&2; return 1; }
  jq -c '.value' <<<"$out"
}
while [ "$SECONDS" -lt "$deadline" ]; do wd GET /status >/dev/null 2>&1 && break; sleep 0.2; done
caps="$(jq -cn --arg bin "$bin" '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}}}')"
session="$(wd POST /session "$caps" | jq -r '.sessionId')" || dfail "no automation session"
[ -n "$session" ] && [ "$session" != null ] || dfail "no automation session"
# A build without the front end embeds a minimal built-in page: there the
# page's text only has to be on the screen.
selector='[data-testid=\"setup-wizard\"] h1'
[ "${QALIX_SMOKE_PAGE:-app}" = builtin ] && selector='body'
heading=""
while [ "$SECONDS" -lt "$deadline" ]; do
  el="$(wd POST "/session/$session/element" "{\"using\":\"css selector\",\"value\":\"$selector\"}" 2>/dev/null)" &&
    heading="$(wd GET "/session/$session/element/$(jq -r '.[]' <<<"$el")/text" | jq -r .)" && [ -n "$heading" ] && break
  sleep 0.2
done
echo "wizard heading: $heading"
if [ "${QALIX_SMOKE_PAGE:-app}" = builtin ]; then
  [ -n "$heading" ] || dfail "the window shows no text"
else
  [ "$heading" = "Welcome — let's set up your shop" ] || dfail "the window does not show the setup wizard"
fi
sleep 1  # let the page finish painting
wd GET "/session/$session/screenshot" | jq -r . | base64 -d > "$shot" || dfail "no screenshot of the window"
colours="$(identify -format '%k' "$shot")"
echo "window screenshot: $colours colours"
[ "$colours" -gt 1 ] || dfail "the window's screenshot is a single colour"
wd DELETE "/session/$session" >/dev/null || dfail "the session did not end"
kill "$driver" 2>/dev/null
wait "$driver" 2>/dev/null

# 6. Without its --automation argument the program cannot be driven: the
#    driver gets no session from it.
mkdir -p "$work/undriven"
XDG_DATA_HOME="$work/undriven" WebKitWebDriver --port="$port" > "$work/driver.log" 2>&1 &
driver=$!
while [ "$SECONDS" -lt "$deadline" ]; do wd GET /status >/dev/null 2>&1 && break; sleep 0.2; done
plain="$(jq -cn --arg bin "$bin" '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: []}}}}')"
answer="$(curl -s -m 20 -X POST "http://127.0.0.1:$port/session" -H 'Content-Type: application/json' -d "$plain" || true)"
children="$(pgrep -P "$driver" || true)"
for child in $children; do kill -TERM "$child" 2>/dev/null; done
kill "$driver" 2>/dev/null
wait "$driver" 2>/dev/null
# The program may still be closing (a backup on the way out): wait for it,
# so nothing writes into the data folder while it is removed.
for child in $children; do
  for _ in $(seq 1 100); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$child" 2>/dev/null || true
done
if jq -e '.value.sessionId? // empty' <<<"${answer:-null}" >/dev/null 2>&1; then
  fail "a session drove the program without --automation"
fi
echo "without --automation: no session"
echo "window smoke: OK"
INNER

set +e
dbus-run-session -- xvfb-run -a -s "-screen 0 1366x768x24" bash "$work/inner.sh" "$bin" "$work" "$shot" > "$work/run.log" 2>&1
result=$?
set -e
grep -v -e '^dbus-daemon' -e 'SpiRegistry' "$work/run.log" || true
[ -f "$shot" ] && echo "screenshot: $shot"
exit "$result"
