#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher layer. The layers,
# lowest first: core, db, services, commands, then app and shell (one layer).
# tests/, bench/ and tools/ may include anything. The known exceptions are
# listed in scripts/include_exceptions.txt, one "<file> <included header>" pair
# a line, each with its reason; an exception that no longer occurs fails too,
# so the list only shrinks. Run by ctest as includes_point_down.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
export LC_ALL=C

allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/include_exceptions.txt | awk '{print $1" "$2}' | sort -u)

rc=0
lines=$(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' src) || rc=$?
if ((rc > 1)); then
  echo "grep failed ($rc)"
  exit 2
fi

# "<file> <header>" for each include whose header's layer is above the file's.
up=$(awk '
  BEGIN { r["core"] = 0; r["db"] = 1; r["services"] = 2; r["commands"] = 3; r["app"] = 4; r["shell"] = 4 }
  {
    file = $0; sub(/:.*/, "", file)
    header = $0; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
    split(file, f, "/"); split(header, h, "/")
    if ((f[2] in r) && (h[1] in r) && r[h[1]] > r[f[2]]) print file " " header
  }' <<<"$lines" | sort -u)

new=$(comm -23 <(echo "$up") <(echo "$allowed") | sed '/^$/d')
stale=$(comm -13 <(echo "$up") <(echo "$allowed") | sed '/^$/d')
status=0
if [[ -n "$new" ]]; then
  echo "Includes that point up a layer (core -> db -> services -> commands -> app/shell):"
  echo "$new"
  status=1
fi
if [[ -n "$stale" ]]; then
  echo "Exceptions in scripts/include_exceptions.txt that no longer occur (remove them):"
  echo "$stale"
  status=1
fi
((status == 0)) && echo "Every include in src/ points down, but for $(grep -c . <<<"$allowed" || true) listed exceptions"
exit $status
