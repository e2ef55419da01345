#!/usr/bin/env bash
# Runs bench/terminal/classroom-trace.mjs in a private network namespace (it
# uses the loopback port 9500 for local-cloud). Needs make build-e2e.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ -z "${TVR_BENCH_NETNS:-}" ]] && unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && TVR_BENCH_NETNS=1 exec "$0" "$@"' "$0" "$@"
fi
exec node bench/terminal/classroom-trace.mjs "$@"
