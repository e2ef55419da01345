#!/usr/bin/env bash
# `make run`: the desktop app on the local stand-in back end with demo data.
# Starts local-cloud (it seeds the demo material on first use) unless one is
# already serving, runs the app, and stops the cloud it started when the app
# closes.
set -euo pipefail
cd "$(dirname "$0")/.."
app=${1:-build/tavrel-student}
port=${TVR_CLOUD_PORT:-9500}
data=$(realpath -m "${TVR_CLOUD_DATA:-local-cloud/.data}")  # npm runs the cloud from its own folder

cloud_pid=""
cleanup() {
  if [[ -n "$cloud_pid" ]]; then kill "$cloud_pid" 2>/dev/null || true; wait "$cloud_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

if curl -fsS "http://127.0.0.1:$port/mailbox.json" >/dev/null 2>&1; then
  echo "run: using the local cloud already serving on port $port"
else
  log=$(mktemp -t tvr-cloud.XXXXXX.log)
  TVR_CLOUD_PORT=$port TVR_CLOUD_DATA=$data npm --prefix local-cloud start --silent >"$log" 2>&1 &  # seeds the demo material on first use
  cloud_pid=$!
  for _ in $(seq 1 150); do
    grep -q "local-cloud ready on" "$log" && break
    kill -0 "$cloud_pid" 2>/dev/null || { cat "$log"; echo "run: local cloud failed to start" >&2; exit 1; }
    sleep 0.2
  done
  grep -q "local-cloud ready on" "$log" || { cat "$log"; echo "run: local cloud did not become ready" >&2; exit 1; }
  echo "run: local cloud on http://127.0.0.1:$port (log: $log); sign-in mail at http://127.0.0.1:$port/mailbox"
  # A looping demo class, so the lobby shows a live course without an instructor.
  TVR_CLOUD_PORT=$port TVR_CLOUD_DATA=$data npm --prefix local-cloud run --silent instructor -- demo python-live \
    >>"$log" 2>&1 || echo "run: the demo class did not start (see $log)"
fi

# The offline teaching-assistant stand-in only wants a key header to be
# present; the real service is never sent this placeholder.
if [[ -z "${ANTHROPIC_API_KEY:-}" && "${TVR_MESSAGES_API_URL:-}" == http://127.0.0.1:* ]]; then
  export ANTHROPIC_API_KEY=local-offline-key
fi
"$app"
