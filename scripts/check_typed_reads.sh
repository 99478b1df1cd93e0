#!/usr/bin/env bash
# Fails when C++ code outside src/db/connection.* reads a result column
# without the typed readers: the engine's own column readers, or untyped
# Stmt readers coming back. Run by ctest as typed_reads_only.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
pattern='sqlite3_column_(int|int64|double|text|text16|blob|bytes|bytes16|value)\b|(\.|->)get_(int|double|text|opt_int|opt_text)\('
found=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' "$pattern" src tests bench tools 2>/dev/null |
  grep -vE '^src/db/connection\.(h|cpp):' || true)
if [[ -n "$found" ]]; then
  echo "Untyped column reads (use int_at, text_at, ... from db/connection.h):"
  echo "$found"
  exit 1
fi
echo "No untyped column read outside src/db/connection.*"
