#!/usr/bin/env bash
# run_command throughput, on demand.
#
# Measures, in one run on this machine, a program printing 50 MiB of
# printable 80-byte lines on standard output (emit_lines, from memory):
#  1. run_command through tvr-commands: time from writing the call to having
#     the whole answer line (the output as one JSON string) back;
#  2. the floor: a plain C reader of the same program's output through a pipe
#     (64 KiB reads until end of output, then a wait).
# The two alternate for ROUNDS rounds (default 5); the last line compares the
# medians, since a shared machine makes single runs noisy.
# Usage: bench/processes/run.sh   (builds what it needs under build-bench-processes/)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-bench-processes
cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVR_PAGE_DIST=/nonexistent >/dev/null 2>&1
cmake --build "$build" -j2 --target tvr-commands >/dev/null
for tool in emit_lines pipe_floor run_command_driver; do
  cc -O2 -o "$build/$tool" "bench/processes/$tool.c"
done

bytes=$((50 * 1024 * 1024))
rounds=${ROUNDS:-5}
report() {  # label, answer bytes, seconds
  awk -v l="$1" -v b="$2" -v s="$3" -v p="$bytes" \
    'BEGIN { printf "%s: %d bytes in %.3f s = %.1f MiB/s of program output\n", l, b, s, p / s / 1048576 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "machine: $(nproc) cores, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds, each floor then run_command"
floors=(); answers=()
for ((round = 1; round <= rounds; ++round)); do
  read -r got secs < <("$build/pipe_floor" "$PWD/$build/emit_lines" "$bytes")
  report "floor (C pipe reader)" "$got" "$secs"; floors+=("$secs")
  read -r got secs < <("$build/run_command_driver" "$PWD/$build/tvr-commands" "$PWD/$build/emit_lines" "$bytes")
  report "run_command via tvr-commands (answer line)" "$got" "$secs"; answers+=("$secs")
done
floor=$(printf '%s\n' "${floors[@]}" | median)
answer=$(printf '%s\n' "${answers[@]}" | median)
awk -v f="$floor" -v a="$answer" 'BEGIN { printf "median: floor %.3f s, run_command %.3f s = %.1fx the floor\n", f, a, a / f }'
