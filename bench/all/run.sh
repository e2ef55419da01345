#!/usr/bin/env bash
# All of the product's figures in one table, each beside a floor or peer
# measured in the same run (the machine may be shared and noisy), with its
# goal and whether it holds. Run on demand; it is not part of `make test`.
#
# Usage: bench/all/run.sh     after `make build`; the signed-in start, class,
#                             echo, terminal and bridge rows also need
#                             `make build-e2e` (WebDriver and the tvr_echo
#                             command) and say "n/a" without it.
# Settings: RUNS (starts per configuration, default 3), NETWORK_RUNS (the network rows' starts per
# configuration, default and least 5), ECHO_SAMPLES (default 100, each after 10 s idle).
# Every start runs on a session bus of its own, as on a desktop (SESSION_BUS=0: without one).
# It uses the loopback ports 9500 (local-cloud) and 4173 (the page), and runs
# itself in a private network namespace when it may (root), so that it
# collides with nothing else on the machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ -z "${TVR_BENCH_NETNS:-}" ]] && unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && TVR_BENCH_NETNS=1 exec "$0"' "$0"
fi
[[ -x build/tavrel-student && -f page/dist/index.html ]] || { echo "build the app first: make build" >&2; exit 1; }
[[ -d e2e/node_modules && -d local-cloud/node_modules ]] || { echo "set up first: make setup" >&2; exit 1; }

work=$(mktemp -d -t tvr-bench-all.XXXXXX)
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/paint_probe" bench/startup/paint_probe.c -lX11 -lXext
gcc -O2 -o "$work/bare_webview" bench/all/bare_webview.c $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
TVR_BENCH_WORK=$work node bench/all/run.mjs
