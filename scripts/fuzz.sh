#!/usr/bin/env bash
# Builds the host's libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded time,
# starting from its seed corpus in host/fuzz/corpus/. Inputs found to add
# coverage go to build-fuzz/corpus/, not into the repository; a failing input is
# written to build-fuzz/findings/ and makes the run fail.
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_RUNS      stop a target after this many executions instead, if sooner
#   FUZZ_PARALLEL  when set, run the targets at the same time (one core each)
#   FUZZ_TARGETS   which targets (default: all four)
set -uo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
runs_limit=${FUZZ_RUNS:--1}
read -r -a targets <<<"${FUZZ_TARGETS:-bridge_message asset_request oauth_request utf8_chunks}"
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"

cmake --log-level=ERROR -S host -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Fuzz \
  -DCMAKE_CXX_FLAGS_FUZZ="$flags" -DTVR_FUZZ=ON -DTVR_PAGE_DIST=/nonexistent >/dev/null || exit 1
cmake --build "$build" -j2 --target "${targets[@]/%/_fuzzer}" || exit 1

# One target: its run, then its line of the report.
fuzz_one() {
  local target=$1 log="$build/$1.log" status runs rate
  mkdir -p "$build/corpus/$target" "$build/findings"
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -runs="$runs_limit" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" "host/fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if ((status == 0)); then
    echo "fuzz $target: ${runs:-?} executions at ${rate:-?}/s, no finding"
  else
    echo "fuzz $target: FAILED after ${runs:-?} executions (exit $status); see $log and $build/findings/"
    grep -m 20 -E "ERROR|SUMMARY|check failed|runtime error" "$log" || tail -20 "$log"
  fi
  return $status
}

failed=()
if [[ -n ${FUZZ_PARALLEL:-} ]]; then
  declare -A pids
  for target in "${targets[@]}"; do
    fuzz_one "$target" >"$build/$target.report" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    wait "${pids[$target]}" || failed+=("$target")
    cat "$build/$target.report"
  done
else
  for target in "${targets[@]}"; do
    fuzz_one "$target" || failed+=("$target")
  done
fi
((${#failed[@]} == 0))
