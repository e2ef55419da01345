#!/usr/bin/env bash
# Start-up benchmark: time from exec to the splash being painted, and memory
# (RSS and PSS summed over the process tree) five seconds later, for the
# release desktop binary beside Debian's chromium --app showing the same
# built page from a loopback server. Runs each RUNS times (default 5),
# alternating, on a private Xvfb with private XDG folders; prints each run and
# the medians. Usage: bench/startup/run.sh   (after `make build`)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-5}
app=${APP:-build/tavrel-student}
[[ -x "$app" ]] || { echo "build the app first: make build" >&2; exit 1; }

work=$(mktemp -d -t tvr-bench-startup.XXXXXX)
probe=$work/paint_probe
gcc -O2 -o "$probe" bench/startup/paint_probe.c -lX11 -lXext

display=:$((150 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
python3 -m http.server 4391 --bind 127.0.0.1 --directory page/dist >/dev/null 2>&1 &
server=$!
trap 'kill $xvfb $server 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

fresh_env() {
  local home=$work/home-$1
  rm -rf "$home"; mkdir -p "$home"/{data,cache,config,runtime,tmp}; chmod 700 "$home/runtime"
  echo "DISPLAY=$display HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home/tmp"
}

declare -a host_lines chromium_lines
for i in $(seq 1 "$runs"); do
  line=$(env $(fresh_env host) "$probe" "$app" 2>/dev/null | tail -1)
  echo "host     run $i: $line"; host_lines+=("$line")
  line=$(env $(fresh_env chromium) "$probe" chromium --no-sandbox --user-data-dir="$work/chromium-$i" \
    --no-first-run --no-default-browser-check --disable-background-networking --disable-component-update \
    --disable-sync --window-size=1440,900 --app=http://127.0.0.1:4391/ 2>/dev/null | tail -1)
  echo "chromium run $i: $line"; chromium_lines+=("$line")
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
summary() {
  local name=$1; shift
  local lines=("$@")
  local paint rss pss
  paint=$(printf '%s\n' "${lines[@]}" | sed -n 's/.*paint_ms=\([0-9-]*\).*/\1/p' | median)
  rss=$(printf '%s\n' "${lines[@]}" | sed -n 's/.*rss_mb=\([0-9]*\).*/\1/p' | median)
  pss=$(printf '%s\n' "${lines[@]}" | sed -n 's/.*pss_mb=\([0-9]*\).*/\1/p' | median)
  printf '%-9s median of %d: first paint %s ms, RSS %s MB, PSS %s MB\n' "$name" "$runs" "$paint" "$rss" "$pss"
}
summary host "${host_lines[@]}"
summary chromium "${chromium_lines[@]}"
