#!/usr/bin/env bash
# Runs the window program under a private X server, types the keys of one
# case file and compares the terminal's lines, read through the program's
# state dump, with the case's expected transcript.
#
#   run_window_test.sh PROGRAM CASE.keys ARTIFACT_DIR [CLIENT [FLOOD]]
#
# A case file holds one directive per line:
#   type TEXT       types the text as keys
#   key NAMES...    presses keys by their X names (Return, BackSpace, ctrl+q)
#   keydown NAME    holds a key down (keyup NAME lets it go)
#   sleep SECONDS   waits, for keys meant to arrive while a command runs
#   check PATTERN   the state dump must come to hold a line matching the
#                   extended regular expression
#   gone PATTERN    the state dump must come to lose every such line
#   mousemove X Y   moves the pointer (screen coordinates)
#   click BUTTON    clicks a mouse button (4 and 5 turn the wheel)
#   mousedown BUTTON  presses a mouse button (mouseup BUTTON lets it go)
#   screenshot TAG  saves a screenshot now, as ARTIFACT_DIR/CASE-TAG.png
#   clipboard TEXT  puts the text on the desktop's clipboard (\n: a line end)
#   clipboardrepeat COUNT TEXT  puts the text COUNT times over on it
#   focus PATTERN   gives the focus to the window whose title matches
#   exit STATUS     the program must end with this status after the keys
#   dde STATUS ARGS runs the IPC client (CLIENT) beside the case file with
#                   the arguments, which must end with the status; an
#                   argument <FILE feeds it the file as standard input
#   ddestart ARGS   starts the client in the background (ddewait STATUS
#                   waits for it and checks its status)
#   ddeout TEXT     the last client printed exactly this line
#   ddeerr TEXT     the last client's error output is exactly this line
#   nofile COUNT    the program runs with this many descriptors allowed
#                   (read before it starts)
#   windowmanager   a window manager (openbox) runs on the display before
#                   the program starts; the case is skipped without one
#   places          every visible main or status window stands where the
#                   dump places it, as the X server reports its outer
#                   frame, and no two of them overlap
#   floodstart N    starts the flooding client (FLOOD), which opens N
#                   conversations and holds them; floodwait STATUS lets
#                   them go and checks its status; floodout TEXT: one
#                   line it printed is exactly the text
# CASE.out holds the terminal's lines, from the oldest to the current one,
# with the absolute path of the cases' folder written as <cases>.
# A screenshot of the screen is saved as ARTIFACT_DIR/CASE.png. The exit
# status 77 means the tools are missing and the test is skipped.
set -u

program=$1
case_file=$2
artifacts=$3
client=${4:+$(realpath "$4")}
flood=${5:+$(realpath "$5")}
name=$(basename "$case_file" .keys)
expected="${case_file%.keys}.out"

tools="Xvfb xdotool"
grep -q '^windowmanager' "$case_file" && tools="$tools openbox xprop"
grep -q '^places' "$case_file" && tools="$tools xwininfo"
grep -q '^clipboard' "$case_file" && tools="$tools xclip"
for tool in $tools; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window test $name skipped: $tool is not installed ('make deps' installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
flood_pid=""
cleanup() {
  [ -n "$flood_pid" ] && kill "$flood_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "window test $name: $*"
  # The last dump shows what the program held when the case failed.
  mkdir -p "$artifacts" && [ -f "$dump" ] && cp "$dump" "$artifacts/$name.failed.dump"
  [ -s "$work/program.log" ] && cp "$work/program.log" "$artifacts/$name.failed.log"
  exit 1
}

dump="$work/dump"
nofile=$(sed -n 's/^nofile //p' "$case_file" | tail -1)
window_manager=$(grep -m1 '^windowmanager' "$case_file")
wm_pid=""

# Starts a private X server, which picks a free display and writes its
# number, and the program on it; answers whether the main window appeared.
# Servers are started one at a time, so that two tests never race for one
# display number: the lock is one per user and machine, whatever the
# temporary folder, since tests of several checkouts share the displays.
start() {
  (
    # A lock left by an older server that outlived its test is waited for
    # only so long.
    flock -w 20 9
    # The server must not inherit the lock, or a server left behind by a
    # killed test would hold it for good.
    # -noreset: a client that connects and goes (a key typed, a window
    # looked up) must not reset the server under the program's feet.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" 9>&- &
    echo $! >"$work/xvfb.pid"
    for _ in $(seq 200); do
      [ -s "$work/display" ] && break
      sleep 0.05
    done
  ) 9>"/tmp/vorla-window-tests-$(id -u).lock"
  xvfb_pid=$(cat "$work/xvfb.pid")
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(head -1 "$work/display")"
  if [ -n "$window_manager" ]; then
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
    # The manager is there once it names its check window on the root.
    for _ in $(seq 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.05
    done
  fi
  # The program runs in the cases' folder, where their sample files are,
  # with an IPC socket of its own.
  (cd "$(dirname "$case_file")" &&
    { [ -z "$nofile" ] || ulimit -n "$nofile" 2>/dev/null || true; } &&
    exec env VORLA_DDE_SOCKET="$work/dde.sock" VORLA_WINDOW_DUMP="$dump" "$program") >"$work/program.log" 2>&1 &
  program_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^VORLA 6\.0$' 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# A machine under load may lose a start; one more try tells a fault from
# bad luck.
if ! start; then
  first_log="$(cat "$work/program.log" 2>/dev/null) $(cat "$work/xvfb.log" 2>/dev/null)"
  kill "$program_pid" "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -f "$work/display"
  start || fail "no main window appeared: $first_log / $(cat "$work/program.log") $(cat "$work/xvfb.log")"
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# The terminal's lines of the last dump; the cases' folder, which file
# choosers name in full, is written as <cases>.
cases_dir=$(cd "$(dirname "$case_file")" && pwd -P)
terminal_lines() {
  local line
  sed -n '/^terminal$/,$p' "$dump" | tail -n +2 | sed 's/^|//' |
    while IFS= read -r line || [ -n "$line" ]; do printf '%s\n' "${line//"$cases_dir"/<cases>}"; done
}

# Asks for a dump and waits for it.
request_dump() {
  rm -f "$dump"
  kill -USR1 "$program_pid" 2>/dev/null || return 1
  for _ in $(seq 100); do
    [ -f "$dump" ] && return 0
    sleep 0.02
  done
  return 1
}

# Runs the client with a case's arguments, its output in $work/client.out.
run_client() {
  local args=() input=/dev/null
  for a in "$@"; do
    if [ "${a:0:1}" = "<" ]; then input="${a:1}"; else args+=("$a"); fi
  done
  (cd "$(dirname "$case_file")" &&
    VORLA_DDE_SOCKET="$work/dde.sock" timeout 20 "$client" "${args[@]}" <"$input" >"$work/client.out" 2>"$work/client.err")
}

# The outer frame of an X window: its ancestor that is a child of the root.
outer_frame() {
  local id=$1 parent
  for _ in $(seq 10); do
    parent=$(xwininfo -tree -id "$id" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -z "$parent" ] && break
    xwininfo -tree -id "$id" 2>/dev/null | grep -q '^ *Parent window id: .*(the root window)' && break
    id=$parent
  done
  echo "$id"
}

# Compares the visible windows' places in the dump with the X server's;
# prints what is wrong, nothing when all is well.
places_wrong() {
  local line title rect id frame got rects=() names=()
  while IFS= read -r line; do
    title=$(sed -E 's/^window [0-9]+ [A-Za-z]+ "(.*)" visible.*/\1/' <<<"$line")
    rect=$(sed -E 's/.* at (-?[0-9]+) (-?[0-9]+) ([0-9]+) ([0-9]+)$/\1 \2 \3 \4/' <<<"$line")
    id=$(xdotool search --name "^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$title")\$" 2>/dev/null | head -1)
    [ -n "$id" ] || { echo "no X window is titled $title"; return; }
    frame=$(outer_frame "$id")
    got=$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                                       /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}')
    [ "$got" = "$rect" ] || { echo "$title is at $got on the screen, placed at $rect"; return; }
    rects+=("$rect")
    names+=("$title")
  done < <(grep -E '^window [0-9]+ (DialogWClass|StatusWClass) ".*" visible' "$dump")
  local i j
  for ((i = 0; i < ${#rects[@]}; i++)); do
    for ((j = i + 1; j < ${#rects[@]}; j++)); do
      read -r ax ay aw ah <<<"${rects[i]}"
      read -r bx by bw bh <<<"${rects[j]}"
      if ((ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah)); then
        echo "${names[i]} (${rects[i]}) overlaps ${names[j]} (${rects[j]})"
        return
      fi
    done
  done
}

exit_status=""
client_pid=""
while IFS= read -r line || [ -n "$line" ]; do
  directive=${line%% *}
  argument=${line#* }
  case "$directive" in
    ''|'#'*) ;;
    type) xdotool type --delay 15 -- "$argument" ;;
    key) read -r -a keys <<<"$argument"; xdotool key --delay 15 -- "${keys[@]}" ;;
    keydown|keyup) xdotool "$directive" -- "$argument"; sleep 0.1 ;;
    mousemove) read -r -a place <<<"$argument"; xdotool mousemove --sync "${place[@]}" ;;
    click) xdotool click "$argument"; sleep 0.05 ;;
    mousedown|mouseup) xdotool "$directive" "$argument"; sleep 0.3 ;;
    sleep) sleep "$argument" ;;
    check|gone)
      found=""
      for _ in $(seq 100); do
        if request_dump && grep -qxE -- "$argument" "$dump"; then found=1; else found=0; fi
        if [ "$directive" = check ] && [ "$found" = 1 ]; then break; fi
        if [ "$directive" = gone ] && [ "$found" = 0 ]; then break; fi
        sleep 0.1
      done
      if [ "$directive" = check ] && [ "$found" != 1 ]; then fail "the dump never held: $argument"; fi
      if [ "$directive" = gone ] && [ "$found" != 0 ]; then fail "the dump kept: $argument"; fi
      ;;
    screenshot)
      mkdir -p "$artifacts"
      sleep 0.3
      command -v import >/dev/null 2>&1 && import -window root "$artifacts/$name-$argument.png" 2>/dev/null
      ;;
    clipboard)
      # xclip stays behind to serve the text until the server ends.
      printf '%b' "$argument" | xclip -selection clipboard -i >/dev/null 2>&1 ||
        fail "xclip could not set the clipboard"
      ;;
    focus)
      target=""
      for _ in $(seq 100); do
        target=$(xdotool search --name -- "$argument" 2>/dev/null | tail -1)
        [ -n "$target" ] && break
        sleep 0.05
      done
      [ -n "$target" ] || fail "no window is titled like: $argument"
      xdotool windowfocus --sync "$target" 2>/dev/null || xdotool windowfocus "$target"
      ;;
    ddeerr)
      [ "$(cat "$work/client.err")" = "$argument" ] || fail "the client said '$(cat "$work/client.err")', expected '$argument'"
      ;;
    clipboardrepeat)
      # awk turns the text's escapes (\n) into their characters.
      awk -v n="${argument%% *}" -v t="${argument#* }" \
        'BEGIN { for (i = 0; i < n; i++) printf "%s", t }' >"$work/clipboard"
      xclip -selection clipboard -i "$work/clipboard" >/dev/null 2>&1 ||
        fail "xclip could not set the clipboard"
      ;;
    nofile|windowmanager) ;;
    places)
      wrong=""
      for _ in $(seq 50); do
        request_dump || continue
        wrong=$(places_wrong)
        [ -z "$wrong" ] && break
        sleep 0.1
      done
      [ -z "$wrong" ] || fail "$wrong"
      ;;
    floodstart)
      rm -f "$work/flood.release"
      (VORLA_DDE_SOCKET="$work/dde.sock" timeout 50 "$flood" "$argument" "$work/flood.release" \
        >"$work/flood.out" 2>"$work/flood.err") &
      flood_pid=$!
      # The client has its answers once it printed their count.
      for _ in $(seq 300); do
        [ -s "$work/flood.out" ] && break
        kill -0 "$flood_pid" 2>/dev/null || break
        sleep 0.05
      done
      ;;
    floodwait)
      touch "$work/flood.release"
      wait "$flood_pid"
      got=$?
      [ "$got" = "$argument" ] || fail "the flooding client ended with $got, expected $argument: $(cat "$work/flood.err")"
      ;;
    floodout)
      grep -qxF -- "$argument" "$work/flood.out" || fail "the flooding client printed '$(cat "$work/flood.out")', expected the line '$argument'"
      ;;
    exit) exit_status=$argument ;;
    dde)
      read -r -a words <<<"$argument"
      run_client "${words[@]:1}"
      got=$?
      [ "$got" = "${words[0]}" ] || fail "the client ended with $got, expected ${words[0]}: $(cat "$work/client.err")"
      ;;
    ddestart)
      read -r -a words <<<"$argument"
      run_client "${words[@]}" &
      client_pid=$!
      ;;
    ddewait)
      wait "$client_pid"
      got=$?
      client_pid=""
      [ "$got" = "$argument" ] || fail "the client ended with $got, expected $argument: $(cat "$work/client.err")"
      ;;
    ddeout)
      [ "$(cat "$work/client.out")" = "$argument" ] || fail "the client printed '$(cat "$work/client.out")', expected '$argument'"
      ;;
    *) fail "unknown directive '$directive' in $case_file" ;;
  esac
done <"$case_file"

mkdir -p "$artifacts"
if [ -z "$exit_status" ]; then
  # Output arrives as the program gets to it: poll until it matches.
  for _ in $(seq 150); do
    if request_dump && diff -q <(terminal_lines) "$expected" >/dev/null; then break; fi
    sleep 0.1
  done
  command -v import >/dev/null 2>&1 && import -window root "$artifacts/$name.png" 2>/dev/null
  [ -f "$dump" ] || fail "the program gave no state dump: $(cat "$work/program.log")"
else
  command -v import >/dev/null 2>&1 && import -window root "$artifacts/$name.png" 2>/dev/null
  for _ in $(seq 150); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not exit"
  wait "$program_pid"
  status=$?
  program_pid=""
  [ "$status" = "$exit_status" ] || fail "exit status $status, expected $exit_status: $(cat "$work/program.log")"
  [ -f "$dump" ] || fail "the program wrote no dump at exit"
fi

cp "$dump" "$artifacts/$name.dump"
if ! diff -u "$expected" <(terminal_lines) >"$work/diff"; then
  first=$(grep -m1 -n '^[-+][^-+]' "$work/diff" | head -1)
  echo "window test $name: the terminal differs from $expected (first difference: $first)"
  cat "$work/diff"
  exit 1
fi
echo "window test $name: passed"
