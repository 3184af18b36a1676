#!/usr/bin/env bash
# Runs each benchmark program through the shell, checks its printed answer
# against bench/NAME.expected (every line of it must appear) and reports the time. A program is either
# bench/NAME.bat, fed to the shell as it stands, or made by bench/NAME.gen:
# that script runs first, untimed, in a scratch directory, writes the
# program on its standard output and may leave the files the program reads
# beside it. A wrong answer is a failed run. Where bench/NAME.calls holds the
# number of function calls the program makes, the calls per second are
# printed too. Beside each time stands the peak memory (resident set) of the
# shell's process, and the lines "time of PHASE: SECONDS" a program prints
# about its own phases follow its line. Names after the shell pick the
# benchmarks to run (all of them by default).
set -u
shell=${1:?usage: bench/run.sh path/to/vorla [NAME...]}
shift
shell=$(cd "$(dirname "$shell")" && pwd)/$(basename "$shell")
dir=$(cd "$(dirname "$0")" && pwd)
status=0
shopt -s nullglob
progs=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    for prog in "$dir/$name.bat" "$dir/$name.gen"; do [ -f "$prog" ] && progs+=("$prog"); done
  done
else
  progs=("$dir"/*.bat "$dir"/*.gen)
fi
# Peak memory comes from GNU time where it is installed, else from the
# shell's own getrusage of its children.
if [ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1; then
  measure() { /usr/bin/time -o "$1" -f %M "${@:2}"; }
else
  measure() { "${@:2}"; python3 -c 'import resource; print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' > "$1" 2>/dev/null || echo 0 > "$1"; }
fi
for prog in "${progs[@]}"; do
  name=$(basename "$prog"); name=${name%.*}
  work=$dir
  input=$prog
  if [ "${prog##*.}" = gen ]; then
    work=$(mktemp -d)
    input=$work/$name.bat
    if ! (cd "$work" && bash "$prog" > "$input"); then
      echo "$name: GENERATOR FAILED"; status=1; rm -rf "$work"; continue
    fi
  fi
  out=$(mktemp)
  peak=$(mktemp)
  start=$(date +%s.%N)
  (cd "$work" && measure "$peak" "$shell" < "$input" > "$out" 2>&1)
  end=$(date +%s.%N)
  kb=$(tail -n 1 "$peak")
  missing=
  if [ -f "$dir/$name.expected" ]; then
    # Every line of the expected answer must appear in the output.
    while IFS= read -r line || [ -n "$line" ]; do
      [ -z "$line" ] && continue
      grep -qF -- "$line" "$out" || { missing=$line; break; }
    done < "$dir/$name.expected"
  fi
  if [ -n "$missing" ]; then
    echo "$name: WRONG ANSWER (no line \"$missing\")"; status=1
  else
    calls=0
    [ -f "$dir/$name.calls" ] && calls=$(cat "$dir/$name.calls")
    awk -v n="$name" -v s="$start" -v e="$end" -v c="$calls" -v m="$kb" 'BEGIN {
      t = e - s; printf "%s: %.3f s, peak %.1f MB", n, t, m / 1024
      if (c > 0 && t > 0) printf ", %.0f calls/s", c / t
      printf "\n" }'
    grep -o 'time of [^:]*: [0-9.e+-]*' "$out" | sed 's/^/  /'
  fi
  rm -f "$out" "$peak"
  [ "$work" != "$dir" ] && rm -rf "$work"
done
exit $status
