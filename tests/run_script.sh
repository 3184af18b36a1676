#!/usr/bin/env bash
# Feeds one command script to the shell and compares what it printed with
# the expected transcript beside it. On a difference it shows the first line
# that differs, then the whole diff.
#   run_script.sh SHELL NAME.bat           the script is the shell's standard input
#   run_script.sh --batch SHELL NAME.bat   the shell runs it as batch input (-f NAME.bat),
#                                          which echoes each command after its prompt
set -u
batch=0
if [ "$1" = "--batch" ]; then
  batch=1
  shift
fi
shell=$1
script=$2
expected=${script%.bat}.out
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT

# Scripts run in a scratch copy of their folder, made in the working
# directory the runner is started in (the build tree under ctest), so that
# files they write (save, dribble, bsave) never land in the source tree and
# their fixtures (files beside the script) are found by relative names.
work=$(mktemp -d "$PWD/script-work.XXXXXX")
trap 'rm -f "$actual"; rm -rf "$work"' EXIT
cp -r "$(dirname "$script")"/. "$work"/
cd "$work" || exit 2

args_file=${script%.bat}.args
if [ "$batch" = 1 ]; then
  timeout 60 "$shell" -f "$(basename "$script")" < /dev/null > "$actual" 2>&1
elif [ -f "$args_file" ]; then
  # shellcheck disable=SC2046
  timeout 60 "$shell" $(cat "$args_file") < "$(basename "$script")" > "$actual" 2>&1
else
  timeout 60 "$shell" < "$(basename "$script")" > "$actual" 2>&1
fi
status=$?

# The statistics of a run show its time only when the clock moved while it
# ran, which a slow or busy machine makes it do: those figures are taken out
# of what a script printed before it is compared.
drop_run_times() {
  sed -E -e 's/        Run time is [0-9.e+-]+ seconds\.$//' -e '/^[0-9.e+-]+ rules per second\.$/d' \
    "$actual" > "$actual.times" && mv "$actual.times" "$actual"
}
drop_run_times

if [ ! -f "$expected" ]; then
  echo "missing expected transcript $expected"
  exit 1
fi
# NAME.status holds the exit status the shell must end with. The script is
# then also fed through a pipe, which must end the same way with the same
# transcript: the end of input is seen differently on a pipe and on a file.
status_file=${script%.bat}.status
if [ -f "$status_file" ] && cmp -s "$expected" "$actual"; then
  want=$(tr -d '[:space:]' < "$status_file")
  if [ "$status" != "$want" ]; then
    echo "exit status $status from a redirected file, expected $want"
    exit 1
  fi
  # shellcheck disable=SC2046
  cat "$(basename "$script")" | timeout 60 "$shell" $(cat "$args_file" 2>/dev/null) > "$actual" 2>&1
  status=$?
  drop_run_times
  if [ "$status" != "$want" ]; then
    echo "exit status $status from a pipe, expected $want"
    exit 1
  fi
fi

if cmp -s "$expected" "$actual"; then
  exit 0
fi
line=$(cmp "$expected" "$actual" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p')
line=${line:-1}
echo "transcript differs from $(basename "$expected") at line $line (exit status $status)"
echo "expected: $(sed -n "${line}p" "$expected" | cat -A)"
echo "actual:   $(sed -n "${line}p" "$actual" | cat -A)"
echo "--- full diff ---"
diff "$expected" "$actual" | head -60
exit 1
