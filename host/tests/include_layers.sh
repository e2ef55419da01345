#!/usr/bin/env bash
# Fails when a folder of the host includes a header from a folder above it.
# Layers, lowest first: bridge/ (messages, JSON, text), sys/ (operating-system
# helpers), then assets/, commands/ and pty/ beside each other, shell/, app/.
set -uo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [bridge]="bridge"
  [sys]="bridge sys"
  [assets]="bridge assets"
  [commands]="bridge sys commands"
  [pty]="bridge sys pty"
  [shell]="bridge assets shell"
)
status=0
for folder in "${!allowed[@]}"; do
  while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$include")
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$file:$line: $folder/ may not include $target/: $include"
      status=1
    fi
  done < <(grep -rn --include='*.hpp' --include='*.cpp' -E '^#include "[^"]+/' "$folder")
done
exit $status
