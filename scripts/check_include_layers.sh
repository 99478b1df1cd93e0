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

rank() {
  case "$1" in
    core) echo 0 ;;
    db) echo 1 ;;
    services) echo 2 ;;
    commands) echo 3 ;;
    app | shell) echo 4 ;;
    *) echo -1 ;;
  esac
}

allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/include_exceptions.txt | awk '{print $1" "$2}' | sort -u)

rc=0
lines=$(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' src) || rc=$?
if ((rc > 1)); then
  echo "grep failed ($rc)"
  exit 2
fi

up=""
while IFS= read -r line; do
  [[ -z "$line" ]] && continue
  file=${line%%:*}
  header=$(sed -E 's/^[^"]*"([^"]+)".*$/\1/' <<<"$line")
  from=$(rank "$(cut -d/ -f2 <<<"$file")")
  to=$(rank "${header%%/*}")
  ((from < 0 || to < 0 || to <= from)) && continue
  up+="$file $header"$'\n'
done <<<"$lines"
up=$(sed '/^$/d' <<<"$up" | sort -u)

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
