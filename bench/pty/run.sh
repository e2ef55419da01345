#!/usr/bin/env bash
# PTY throughput and read cost, on demand.
#
# Measures, in one run on this machine:
#  1. 64 MiB of printable text (base64 lines) printed by `cat` in a terminal
#     session and drained through spawn_pty + read_pty in a tight loop over
#     tvr-commands' JSON lines (time from the write of the command line to the
#     end marker in the output; bytes are what read_pty returned, including
#     the terminal's CR before each LF; the driver scans answers without a
#     full JSON parse so its own cost stays small);
#  2. the floor: a plain C reader of a PTY master draining the same `cat`
#     (forkpty, 4096-byte reads until EIO);
#  3. one read_pty round trip on an idle session, beside the cheapest registry
#     command's round trip (the bridge's own cost).
# Usage: bench/pty/run.sh   (builds what it needs under build-bench-pty/)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-bench-pty
cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVR_PAGE_DIST=/nonexistent >/dev/null 2>&1
cmake --build "$build" -j2 --target tvr-commands >/dev/null
cc -O2 -o "$build/pty_floor" bench/pty/pty_floor.c -lutil
g++ -std=c++20 -O2 -o "$build/drive_tvr_commands" bench/pty/drive_tvr_commands.cpp

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 50000000 /dev/urandom | base64 >"$work/text"
truncate -s 67108864 "$work/text"  # exactly 64 MiB

echo "machine: $(nproc) cores, $(uname -sr)"
read -r bytes secs < <("$build/pty_floor" "$work/text")
floor=$(awk -v b="$bytes" -v s="$secs" 'BEGIN { print b / s / 1048576 }')
awk -v b="$bytes" -v s="$secs" 'BEGIN { printf "floor (C reader of a PTY master): %d bytes in %.3f s = %.1f MiB/s\n", b, s, b / s / 1048576 }'
"$build/drive_tvr_commands" "$build/tvr-commands" "$work/text" | tee "$work/drive"
awk -v f="$floor" '/^tvr-commands:/ { printf "read_pty drain: %.2fx the floor'"'"'s throughput\n", $(NF - 4) / f }' "$work/drive"
