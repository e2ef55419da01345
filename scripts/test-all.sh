#!/usr/bin/env bash
# Runs every suite, keeps going after a failure, and ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."

suites=(
  "host:ctest --test-dir build --output-on-failure"
  "host-sanitizers:ctest --test-dir build-sanitize --output-on-failure"
  "local-cloud:npm --prefix local-cloud test --silent"
  "page:npm --prefix page test --silent"
  "desktop:npm --prefix e2e test --silent"
  "package:node --test packaging/tests/"
)
passed=(); failed=()
for entry in "${suites[@]}"; do
  name=${entry%%:*}; cmd=${entry#*:}
  echo "==== suite: $name"
  if bash -c "$cmd"; then passed+=("$name"); else failed+=("$name"); fi
done
echo "==== summary: ${#passed[@]} suites passed (${passed[*]:-none}), ${#failed[@]} failed (${failed[*]:-none})"
((${#failed[@]} == 0))
