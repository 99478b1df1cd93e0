#!/usr/bin/env bash
# The program's own ways in, as a person starts them, without any display:
# --version and --help answer on standard output and touch no data folder;
# a plain start says it cannot open the display; --serve starts, prints its
# address, answers it, and stops cleanly on SIGTERM.
#
#   tests/main_paths.sh path/to/qalix version
set -euo pipefail

bin="$1"
version="$2"
[ -x "$bin" ] || { echo "no program at $bin"; exit 1; }

work="$(mktemp -d)"
serve_pid=""
cleanup() {
  if [ -n "$serve_pid" ] && kill -0 "$serve_pid" 2>/dev/null; then kill -KILL "$serve_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export XDG_DATA_HOME="$work/data"
fail() { echo "FAIL: $*"; exit 1; }

# Runs the program with the given arguments; sets status, out and err.
run() {
  set +e
  timeout 30 "$bin" "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  set -e
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

# --version and --help, alone or among other options.
for args in "--version" "--serve --version" "--help" "--automation --help"; do
  # shellcheck disable=SC2086
  run $args
  [ "$status" -eq 0 ] || fail "qalix $args exited $status: $err"
  [ -z "$err" ] || fail "qalix $args wrote to standard error: $err"
  case "$args" in
    *--version*) [ "$out" = "Qalix $version" ] || fail "qalix $args printed: $out" ;;
    *--help*)
      for word in "Usage: qalix" "--serve" "--port N" "--automation" "--version" "--help"; do
        grep -qF -- "$word" <<<"$out" || fail "qalix $args does not mention $word: $out"
      done ;;
  esac
  [ ! -e "$XDG_DATA_HOME" ] || fail "qalix $args made the data folder"
done

# The window without a display: a plain refusal, nothing started. (GTK keeps
# what its failed start took until exit.)
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" run
[ "$status" -eq 1 ] || fail "qalix without a display exited $status"
grep -qF "cannot open the display" <<<"$err" || fail "qalix without a display said: $err"
[ ! -e "$XDG_DATA_HOME" ] || fail "qalix without a display made the data folder"

# The bridge: the first line is the address to open; the page answers there;
# SIGTERM ends it with status 0 after the closing log line.
mkfifo "$work/serve_out"
"$bin" --serve --port 0 >"$work/serve_out" 2>"$work/serve_err" </dev/null &
serve_pid=$!
exec 3<"$work/serve_out"
url=""
while IFS= read -r -t 60 line <&3; do
  if [[ "$line" == http://127.0.0.1:* ]]; then url="$line"; break; fi
done
[ -n "$url" ] || fail "qalix --serve printed no address: $(cat "$work/serve_err")"
[[ "$url" =~ ^(http://127\.0\.0\.1:[0-9]+)/\?token=([0-9a-f]{64})$ ]] || fail "unexpected address $url"
base="${BASH_REMATCH[1]}"
token="${BASH_REMATCH[2]}"
cat <&3 >/dev/null &  # keep draining its output
code="$(curl -s -o /dev/null -w '%{http_code}' --max-time 20 "$url")"
[ "$code" = "200" ] || fail "the address answered $code"
answer="$(curl -s --max-time 20 -X POST -H "Authorization: Bearer $token" -H "Content-Type: application/json" \
  -d '{}' "$base/ipc/app_status")"
grep -qF '"setupComplete":false' <<<"$answer" || fail "app_status answered: $answer"
kill -TERM "$serve_pid"
set +e
wait "$serve_pid"
status=$?
set -e
serve_pid=""
[ "$status" -eq 0 ] || fail "qalix --serve exited $status after SIGTERM: $(cat "$work/serve_err")"
grep -qF "Qalix closed" "$XDG_DATA_HOME"/com.qalix.pos/logs/* || fail "no closing line in the log"
echo "main paths: ok"
