#!/usr/bin/env bash
# Installs what the project needs on a Debian machine. Safe to run again: it
# skips packages that are present and npm trees that match their lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    # node and npm may come from elsewhere than Debian; accept any working copy.
    if [[ "$pkg" == nodejs && -x "$(command -v node)" ]]; then continue; fi
    if [[ "$pkg" == npm && -x "$(command -v npm)" ]]; then continue; fi
    missing+=("$pkg")
  fi
done < scripts/debian-packages.txt

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq || true
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm trees: reinstall only when the lock file changed since the last install.
for dir in local-cloud page e2e; do
  [[ -f "$dir/package-lock.json" ]] || continue
  stamp="$dir/node_modules/.installed-lock"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
