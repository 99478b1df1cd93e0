#!/usr/bin/env bash
# Fails when C++ code outside src/db/connection.* reads a result column
# without the typed readers: the engine's own column readers, or untyped
# Stmt readers coming back. Run by ctest as typed_reads_only.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
engine='sqlite3_column_(int|int64|double|text|text16|blob|bytes|bytes16|value)\b'
untyped='(\.|->)get_(int|double|text|opt_int|opt_text)\('
rc=0
all=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' "$engine|$untyped" src tests bench tools) || rc=$?
if ((rc > 1)); then
  echo "grep failed ($rc)"
  exit 2
fi
found=$(grep -vE '^src/db/connection\.(h|cpp):' <<<"$all" || true)
if [[ -n "$found" ]]; then
  echo "Untyped column reads (use int_at, text_at, ... from db/connection.h):"
  echo "$found"
  exit 1
fi
echo "No untyped column read outside src/db/connection.*"
