#!/usr/bin/env bash
# Runs the classic benchmarks on the input facts of ../shared/bench-data:
# Miss Manners with 16, 32, 64 and 128 guests, over facts and then over
# instances (manners_objects.vrl, the same data made into instances). Each run's seating is checked
# (every guest seated once, neighbours of opposite sex sharing a hobby)
# before its time is trusted; the time is that of the run command, the peak
# memory that of the whole shell. When the peer engine is installed
# (../shared/peers/setup.sh), it runs on the same files and the ratio is
# printed. A wrong answer is a failed run.
set -u
shell=${1:?usage: bench/classic/run.sh path/to/vorla}
shell=$(cd "$(dirname "$shell")" && pwd)/$(basename "$shell")
dir=$(cd "$(dirname "$0")" && pwd)
data=${BENCH_DATA:-$(cd "$dir/../../.." && pwd)/shared/bench-data}
[ -d "$data" ] || data=/work/shared/bench-data
peer=/tmp/vorla-peers
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in 16 32 64 128; do
  facts="$data/manners$n.fct"
  [ -f "$facts" ] || { echo "manners$n: no input $facts"; status=1; continue; }
  cat > "$work/manners.bat" <<BAT
(load* "$dir/manners.vrl")
(load-facts "$facts")
(assert (count (c 1)))
(progn (bind ?start (time)) (run) (printout t "time " (- (time) ?start) crlf))
(exit)
BAT
  /usr/bin/time -f "%M" -o "$work/mem" "$shell" -f2 "$work/manners.bat" < /dev/null > "$work/out" 2>&1
  if ! python3 "$dir/check_manners.py" "$facts" "$work/out" "$n"; then
    echo "manners$n: WRONG ANSWER"; status=1; continue
  fi
  seconds=$(awk '/^time /{print $2}' "$work/out")
  line=$(printf "manners%-4s %8.3f s %8s KB" "$n" "$seconds" "$(tail -1 "$work/mem")")
  if [ -f "$peer/manners.js" ] && command -v node >/dev/null 2>&1; then
    ptime=$(node "$peer/manners.js" "$facts" 2>/dev/null | sed -n 's/.* in \([0-9.]*\) s.*/\1/p')
    if [ -n "$ptime" ]; then
      line="$line   peer $(printf '%.3f' "$ptime") s   ratio $(awk -v a="$ptime" -v b="$seconds" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')"
    fi
  fi
  echo "$line"
  # The same search over instances: the input facts become make-instance calls.
  sed -e 's/^(guest /(make-instance of GUEST /; s/^(lastSeat /(make-instance of LAST-SEAT /' \
      -e 's/^(context /(make-instance of CONTEXT /; s/(name /(who /' "$facts" > "$work/instances.bat"
  cat > "$work/manners_objects.bat" <<BAT
(load* "$dir/manners_objects.vrl")
(batch* "$work/instances.bat")
(make-instance of COUNT (c 1))
(progn (bind ?start (time)) (run) (printout t "time " (- (time) ?start) crlf))
(exit)
BAT
  /usr/bin/time -f "%M" -o "$work/mem" "$shell" -f2 "$work/manners_objects.bat" < /dev/null > "$work/out" 2>&1
  if ! python3 "$dir/check_manners.py" "$facts" "$work/out" "$n"; then
    echo "manners_objects$n: WRONG ANSWER"; status=1; continue
  fi
  oseconds=$(awk '/^time /{print $2}' "$work/out")
  printf "manners_objects%-4s %8.3f s %8s KB   %.2f times the fact version\n" "$n" "$oseconds" \
    "$(tail -1 "$work/mem")" "$(awk -v a="$oseconds" -v b="$seconds" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')"
done
# Loading a generated file of 1,000 rules over 20 deftemplates.
python3 "$dir/gen_rules.py" "$work/rules.vrl"
cat > "$work/load.bat" <<BAT
(progn (bind ?start (time)) (load* "$work/rules.vrl") (printout t "time " (- (time) ?start) crlf))
(printout t "rules " (length\$ (get-defrule-list)) crlf)
(exit)
BAT
"$shell" -f2 "$work/load.bat" < /dev/null > "$work/out" 2>&1
if grep -q "^rules 1000$" "$work/out"; then
  printf "load1000   %8.3f s\n" "$(awk '/^time /{print $2}' "$work/out")"
else
  echo "load1000: WRONG ANSWER"; status=1
fi
exit $status
