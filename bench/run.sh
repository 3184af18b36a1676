#!/usr/bin/env bash
# Runs each benchmark program through the shell, checks its printed answer
# against bench/NAME.expected (every line of it must appear) and reports the time. A program is either
# bench/NAME.bat, fed to the shell as it stands, or made by bench/NAME.gen:
# that script runs first, untimed, in a scratch directory, writes the
# program on its standard output and may leave the files the program reads
# beside it. A wrong answer is a failed run. Where bench/NAME.calls holds the
# number of function calls the program makes, the calls per second are
# printed too.
set -u
shell=${1:?usage: bench/run.sh path/to/vorla}
shell=$(cd "$(dirname "$shell")" && pwd)/$(basename "$shell")
dir=$(cd "$(dirname "$0")" && pwd)
status=0
shopt -s nullglob
for prog in "$dir"/*.bat "$dir"/*.gen; do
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
  start=$(date +%s.%N)
  (cd "$work" && "$shell" < "$input" > "$out" 2>&1)
  end=$(date +%s.%N)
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
    awk -v n="$name" -v s="$start" -v e="$end" -v c="$calls" 'BEGIN {
      t = e - s; printf "%s: %.3f s", n, t
      if (c > 0 && t > 0) printf ", %.0f calls/s", c / t
      printf "\n" }'
  fi
  rm -f "$out"
  [ "$work" != "$dir" ] && rm -rf "$work"
done
exit $status
