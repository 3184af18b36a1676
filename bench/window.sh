#!/usr/bin/env bash
# The window program against the console on the same work, under a
# private X server: a run of 10^6 rule firings (console; window; window
# with the five status windows open) and a paste of 1 MiB of commands
# (console reading them from a file; window pasting them). Each program's
# answer is checked (bench/window/NAME.expected, read from the terminal
# through the window program's state dump) before its time is trusted.
#
#   bench/window.sh BUILD_DIR     (the folder holding vorla, vorla-window, vorla-dde)
set -u
build=$(cd "${1:?usage: bench/window.sh BUILD_DIR}" && pwd)
dir=$(cd "$(dirname "$0")/window" && pwd)
for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench/window.sh: $tool is not installed ('make deps')"; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
status=0

now() { date +%s.%N; }
report() { awk -v n="$1" -v s="$2" -v e="$3" 'BEGIN { printf "%s: %.3f s\n", n, e - s }'; }

# answer NAME FILE: every line of NAME.expected is in the file.
answer() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    [ -z "$line" ] && continue
    grep -qF -- "$line" "$2" || return 1
  done <"$dir/$1.expected"
}

# Starts the window program; its state dump is written at exit.
start_window() {
  rm -f "$work/dump"
  (cd "$work" && exec env VORLA_DDE_SOCKET="$work/dde.sock" VORLA_WINDOW_DUMP="$work/dump" \
    "$build/vorla-window") >"$work/program.log" 2>&1 &
  program_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^VORLA 6\.0$' 2>/dev/null | head -1)
    [ -n "$window" ] && [ -S "$work/dde.sock" ] && break
    sleep 0.05
  done
  xdotool windowfocus --sync "$window" 2>/dev/null
}

# Opens the five status windows (Window > All Above) and waits for them.
open_status_windows() {
  xdotool keydown alt key w keyup alt
  sleep 0.2
  xdotool key Down Down Down Down Down Down Return
  for _ in $(seq 100); do
    [ "$(xdotool search --name '^(Facts|Agenda|Instances|Globals) \(MAIN\)$|^Focus$' 2>/dev/null | wc -l)" -ge 5 ] && break
    sleep 0.05
  done
  sleep 0.5
}

finish() {
  wait "$program_pid" 2>/dev/null
  program_pid=""
}

check() {
  if answer "$1" "$2"; then report "$3" "$4" "$5"; else echo "$3: WRONG ANSWER"; status=1; return 1; fi
}

# A run of 10^6 firings.
start=$(now); "$build/vorla" <"$dir/countdown.bat" >"$work/console.out" 2>&1; end=$(now)
check countdown "$work/console.out" "countdown console" "$start" "$end"
for kind in window "window+status"; do
  start_window
  [ "$kind" = window ] || open_status_windows
  start=$(now)
  VORLA_DDE_SOCKET="$work/dde.sock" "$build/vorla-dde" BATCH --poke-file "$dir/countdown.bat" >/dev/null
  finish
  end=$(now)
  check countdown "$work/dump" "countdown $kind" "$start" "$end"
done

# A paste of 1 MiB of commands, then (exit).
awk 'BEGIN { for (i = 0; i < 131072; i++) printf "(+ 1 1)\n"; printf "(+ 40 2)\n(exit)\n" }' >"$work/paste.bat"
start=$(now); "$build/vorla" <"$work/paste.bat" >"$work/console.out" 2>&1; end=$(now)
check paste "$work/console.out" "paste console" "$start" "$end"
start_window
xclip -selection clipboard -i "$work/paste.bat"
sleep 0.2
start=$(now)
xdotool key ctrl+v
finish
end=$(now)
check paste "$work/dump" "paste window" "$start" "$end" || cat "$work/program.log"
exit $status
