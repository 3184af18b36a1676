#!/usr/bin/env bash
# Runs every fuzz program in a build folder for a bounded time. New inputs
# found along the way go to a scratch corpus in the build folder, never into
# the source tree; a crash, leak or sanitizer report fails the run.
set -u
bin_dir=${1:?usage: tests/fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:-60}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
status=0
for f in "$bin_dir"/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$bin_dir/corpus-$name"
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus"/ 2>/dev/null
  log="$bin_dir/$name.log"
  # Leak detection needs to stop the process's threads, which some sandboxes
  # forbid; a run of no input tells whether it works here.
  leaks=1
  if ! ASAN_OPTIONS=detect_leaks=1 "$f" -runs=0 > /dev/null 2>&1; then
    echo "leak detection does not work on this machine: $name runs without it"
    leaks=0
  fi
  # Images hold the system classes, some 3 KB, before anything of their own.
  max_len=4096
  [ "$name" = fuzz_bload ] && max_len=16384
  echo "== $name for ${seconds}s"
  if ASAN_OPTIONS=detect_leaks=$leaks "$f" -detect_leaks=$leaks -max_total_time="$seconds" -max_len=$max_len \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$bin_dir/" "$corpus" > "$log" 2>&1; then
    tail -1 "$log"
  else
    echo "$name failed:"; tail -40 "$log"; status=1
  fi
done
exit $status
