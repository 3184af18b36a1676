#!/usr/bin/env bash
# Runs the two classic rule-engine benchmarks, Miss Manners (16, 32, 64 and 128
# guests) and WaltzDB (4, 8, 12 and 16 regions), through the shell, checks
# every answer with a checker of its own (check_manners.awk, check_waltzdb.awk)
# and prints, per run, the seconds the engine took from reading the first fact
# to the end of the run, the wall-clock seconds of the whole process and its
# peak memory. Miss Manners comes in three formulations: the published one
# (manners.vrl, rows mannersN), the rewrite for this engine (manners_tuned.vrl,
# rows tunedN) and the peer's own rule set translated rule for rule
# (manners_peer.vrl, rows peermannersN, run under the lex strategy). Of
# these, the published and the peer's are like for like with the peer's run;
# the tuned rows show what the rewrite gains. WaltzDB comes in two: this
# engine's own algorithm (waltzdb.vrl, rows waltzdbN) and the peer's rule set
# translated rule for rule (waltzdb_peer.vrl, rows peerwaltzdbN, under lex),
# whose answer is checked for its junctions only (the peer's rule set keeps
# every labelling a junction admits). Each tuned run is followed by
# the same search over instances (manners_objects.vrl, the input facts made
# into make-instance calls), checked the same way, whose last column is its
# time over the tuned fact version's. When the peer engine is installed
# (bash ../shared/peers/setup.sh, into $PEERS, default /tmp/vorla-peers), it
# runs the same files in the same run and the peer columns of the fact runs
# hold its figures and the ratio of its seconds to ours. Last, load1000 times
# loading a generated file of 1,000 rules over 20 deftemplates (gen_rules.py).
# The image runs (image4 to image16) put WaltzDB with its input facts (as a
# deffacts) in one source file and time, in one process, its load and its
# bsave, then, in a second process, its bload (each the mean of ten in a
# row); that process resets and runs the loaded image and its answer is
# checked like WaltzDB's. Their line gives the seconds of the run, then those
# of one load, bsave and bload and the image's size.
# A wrong answer, a crash or a run over the time limit is a failed run.
#
# usage: bench/classic.sh path/to/vorla [NAME...]
#   NAME like manners64, tuned64, peermanners64, objects64 (Miss Manners over instances),
#   waltzdb12, peerwaltzdb12, load1000,
#   image12 (WaltzDB 12 saved as a binary image and loaded again)
# environment: BENCH_DATA (the fact files), PEERS, BENCH_TIMEOUT (seconds per run, 600),
#   BENCH_REPEAT (runs of each, default 1: the figures are the best of them)
set -u
shell=${1:?usage: bench/classic.sh path/to/vorla [NAME...]}
shift
shell=$(cd "$(dirname "$shell")" && pwd)/$(basename "$shell")
dir=$(cd "$(dirname "$0")" && pwd)
if [ -z "${BENCH_DATA:-}" ]; then
  for d in "$dir/../../shared/bench-data" "$dir/../../../shared/bench-data" /work/shared/bench-data; do
    [ -d "$d" ] && { BENCH_DATA=$(cd "$d" && pwd); break; }
  done
fi
data=${BENCH_DATA:?no benchmark data: set BENCH_DATA to the folder of the .fct files}
peers=${PEERS:-/tmp/vorla-peers}
limit=${BENCH_TIMEOUT:-600}
repeat=${BENCH_REPEAT:-1}
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(manners16 tuned16 peermanners16 objects16 manners32 tuned32 peermanners32 objects32
                           manners64 tuned64 peermanners64 objects64 manners128 tuned128 peermanners128 objects128
                           waltzdb4 peerwaltzdb4 waltzdb8 peerwaltzdb8 waltzdb12 peerwaltzdb12
                           waltzdb16 peerwaltzdb16 load1000 image16)

peer=0
if [ -f "$peers/manners.js" ] && [ -f "$peers/waltzdb.js" ] && command -v node >/dev/null 2>&1; then
  peer=1
fi
timer=0
[ -x /usr/bin/time ] && timer=1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Runs a command under the time limit; leaves its output in $tmp/out and sets
# wall (seconds), peak (KB, "-" when unknown) and rc.
measure() {
  if [ $timer = 1 ]; then
    /usr/bin/time -f '%e %M' -o "$tmp/time" timeout "$limit" "$@" < /dev/null > "$tmp/out" 2>&1
    rc=$?
    read -r wall peak < <(tail -1 "$tmp/time")
  else
    local t0 t1
    t0=$(date +%s.%N)
    timeout "$limit" "$@" < /dev/null > "$tmp/out" 2>&1
    rc=$?
    t1=$(date +%s.%N)
    wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
    peak=-
  fi
}

mb() { case $1 in -|'') echo - ;; *) awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }' ;; esac; }

printf '%-14s %-7s %9s %8s %8s' benchmark answer seconds wall peak-MB
[ $peer = 1 ] && printf ' %12s %12s %10s' peer-seconds peer-peak-MB peer/ours
printf ' %10s\n' inst/fact

# One run of ours: sets answer (ok, WRONG, TIMEOUT, EXIT-n) and secs; keeps
# the output in $tmp/ours and the checker's complaints in $tmp/check.
run_ours() {
  measure "$shell" -f2 "$tmp/run.bat"
  cp "$tmp/out" "$tmp/ours"
  : > "$tmp/check"
  if [ $rc -eq 124 ]; then
    answer=TIMEOUT
  elif [ $rc -ne 0 ]; then
    answer=EXIT-$rc
  elif [ $prog = load ] && grep -q '^rules 1000$' "$tmp/ours"; then
    answer=ok
  elif { [ $prog = manners ] || [ $prog = manners_tuned ] || [ $prog = manners_peer ] ||
          [ $prog = manners_objects ]; } && awk -f "$dir/check_manners.awk" "$facts" "$tmp/ours" > "$tmp/check"; then
    answer=ok
  elif [ $prog = waltzdb ] && awk -v expected=$junctions -f "$dir/check_waltzdb.awk" "$facts" "$tmp/ours" > "$tmp/check"; then
    answer=ok
  elif [ $prog = waltzdb_peer ] &&
       awk -v expected=$junctions -v labels=no -f "$dir/check_waltzdb.awk" "$facts" "$tmp/ours" > "$tmp/check"; then
    answer=ok
  else
    answer=WRONG
  fi
  secs=$(awk '$1 == "engine" && $2 == "seconds" { printf "%.3f", $3 }' "$tmp/ours")
  [ -n "$secs" ] || secs=-
}

# One run of the peer: sets psecs to its own figure, or timeout, or wrong:WHAT.
# It prints "NAME manners: seated N in S s" or "NAME waltzdb: J junctions in S s".
run_peer() {
  measure node "$peers/$peerprog.js" "$facts"
  psecs=$(awk '$NF == "s" && $(NF - 2) == "in" { printf "%.3f", $(NF - 1); exit }' "$tmp/out")
  if [ $peerprog = manners ]; then
    pgot=$(awk '$3 == "seated" { print $4; exit }' "$tmp/out"); pwant=$size
  else
    pgot=$(awk '$4 == "junctions" { print $3; exit }' "$tmp/out"); pwant=$junctions
  fi
  if [ $rc -eq 124 ]; then psecs=timeout
  elif [ -z "$psecs" ] || [ "$pgot" != "$pwant" ]; then psecs=wrong:${pgot:-none}
  fi
}

# The smaller and the bigger of two figures; one that is not a number loses.
smaller() {
  case $1 in ''|-|timeout|wrong:*) echo "$2"; return ;; esac
  case $2 in ''|-|timeout|wrong:*) echo "$1"; return ;; esac
  awk -v a="$1" -v b="$2" 'BEGIN { print (b + 0 < a + 0) ? b : a }'
}
bigger() {
  case $1 in ''|-) echo "$2"; return ;; esac
  case $2 in ''|-) echo "$1"; return ;; esac
  awk -v a="$1" -v b="$2" 'BEGIN { print (b + 0 > a + 0) ? b : a }'
}

# A WaltzDB image run: the source with the input facts as a deffacts is
# loaded and saved in one process and loaded from the image in another,
# which resets, runs and has its answer checked. Prints its own line.
run_image() {
  facts=$data/waltzdb$size.fct
  if [ ! -f "$facts" ]; then echo "$name: no $facts"; status=1; return; fi
  junctions=$((60 * size + 60))
  { cat "$dir/waltzdb.vrl"; echo "(deffacts waltz-input"; cat "$facts"; echo ")"; } > "$tmp/image.vrl"
  rm -f "$tmp/image.bin"
  # Each of the three is timed over ten in a row; the last bload is kept.
  local loop="(loop-for-count (?i 1 10)"
  printf '%s\n' \
    "(progn (bind ?t0 (time)) $loop (clear) (load* \"$tmp/image.vrl\")) (printout t \"load seconds \" (/ (- (time) ?t0) 10) crlf))" \
    "(progn (bind ?t0 (time)) $loop (bsave \"$tmp/image.bin\")) (printout t \"bsave seconds \" (/ (- (time) ?t0) 10) crlf))" \
    > "$tmp/save.bat"
  printf '%s\n' \
    "(progn (bind ?t0 (time)) $loop (bload \"$tmp/image.bin\")) (printout t \"bload seconds \" (/ (- (time) ?t0) 10) crlf))" \
    "(reset)" \
    "(progn (bind ?t0 (time)) (run) (printout t \"engine seconds \" (- (time) ?t0) crlf))" \
    > "$tmp/bload.bat"
  measure "$shell" -f2 "$tmp/save.bat"
  cp "$tmp/out" "$tmp/saved"
  local saverc=$rc
  measure "$shell" -f2 "$tmp/bload.bat"
  cp "$tmp/out" "$tmp/ours"
  : > "$tmp/check"
  if [ $saverc -ne 0 ] || [ ! -s "$tmp/image.bin" ]; then answer=NO-IMAGE
  elif [ $rc -eq 124 ]; then answer=TIMEOUT
  elif [ $rc -ne 0 ]; then answer=EXIT-$rc
  elif awk -v expected=$junctions -f "$dir/check_waltzdb.awk" "$facts" "$tmp/ours" > "$tmp/check"; then answer=ok
  else answer=WRONG
  fi
  local lsecs bsecs blsecs rsecs kb=-
  lsecs=$(awk '$1 == "load" && $2 == "seconds" { printf "%.4f", $3 }' "$tmp/saved")
  bsecs=$(awk '$1 == "bsave" && $2 == "seconds" { printf "%.4f", $3 }' "$tmp/saved")
  blsecs=$(awk '$1 == "bload" && $2 == "seconds" { printf "%.4f", $3 }' "$tmp/ours")
  rsecs=$(awk '$1 == "engine" && $2 == "seconds" { printf "%.3f", $3 }' "$tmp/ours")
  [ -f "$tmp/image.bin" ] && kb=$(( $(wc -c < "$tmp/image.bin") / 1024 ))
  printf '%-14s %-7s %9s %8s %8s   load %s s, bsave %s s, bload %s s, image %s KB\n' "$name" "$answer" \
    "${rsecs:--}" "$wall" "$(mb "$peak")" "${lsecs:--}" "${bsecs:--}" "${blsecs:--}" "$kb"
  if [ "$answer" != ok ]; then
    status=1
    sed 's/^/    /' "$tmp/check"
    cat "$tmp/saved" "$tmp/ours" | tail -8 | awk '{ print "    | " $0 }'
  fi
}

# The tuned fact version's seconds per number of guests, for the instance runs.
declare -A factsecs
status=0
for name in "${runs[@]}"; do
  case $name in
    manners16|manners32|manners64|manners128) prog=manners; size=${name#manners} ;;
    tuned16|tuned32|tuned64|tuned128) prog=manners_tuned; size=${name#tuned} ;;
    peermanners16|peermanners32|peermanners64|peermanners128) prog=manners_peer; size=${name#peermanners} ;;
    objects16|objects32|objects64|objects128) prog=manners_objects; size=${name#objects} ;;
    waltzdb4|waltzdb8|waltzdb12|waltzdb16) prog=waltzdb; size=${name#waltzdb} ;;
    peerwaltzdb4|peerwaltzdb8|peerwaltzdb12|peerwaltzdb16) prog=waltzdb_peer; size=${name#peerwaltzdb} ;;
    load1000) prog=load; size=1000 ;;
    image4|image8|image12|image16) prog=image; size=${name#image} ;;
    *) echo "$name: unknown benchmark"; status=1; continue ;;
  esac
  if [ $prog = image ]; then
    run_image
    continue
  fi
  case $prog in
    manners_objects|manners_tuned|manners_peer) facts=$data/manners$size.fct ;;
    waltzdb_peer) facts=$data/waltzdb$size.fct ;;
    load) facts=$tmp/rules.vrl; python3 "$dir/gen_rules.py" "$facts" ;;
    *) facts=$data/$name.fct ;;
  esac
  if [ ! -f "$facts" ]; then echo "$name: no $facts"; status=1; continue; fi
  # The junctions of the WaltzDB drawings: 60 per region and 60 more.
  junctions=$((60 * size + 60))

  case $prog in
    manners_objects)
      # The input facts become instances of the classes of manners_objects.vrl.
      # The start time is a global: a local variable of the progn bound before
      # batch* is no longer bound after it.
      sed -e 's/^(guest /(make-instance of GUEST /; s/^(lastSeat /(make-instance of LAST-SEAT /' \
          -e 's/^(context /(make-instance of CONTEXT /; s/(name /(who /' "$facts" > "$tmp/instances.bat"
      cat > "$tmp/run.bat" <<EOF
(load* "$dir/$prog.vrl")
(reset)
(defglobal ?*t0* = 0)
(progn (bind ?*t0* (time)) (batch* "$tmp/instances.bat") (make-instance of COUNT (c 1)) (run) (printout t "engine seconds " (- (time) ?*t0*) crlf))
EOF
      ;;
    load)
      cat > "$tmp/run.bat" <<EOF
(progn (bind ?t0 (time)) (load* "$facts") (printout t "engine seconds " (- (time) ?t0) crlf))
(printout t "rules " (length\$ (get-defrule-list)) crlf)
EOF
      ;;
    *)
      # The peer's rule sets run under the lex strategy, which its Miss
      # Manners needs; the others under the default one.
      strategy=depth
      case $prog in *_peer) strategy=lex ;; esac
      cat > "$tmp/run.bat" <<EOF
(set-strategy $strategy)
(load* "$dir/$prog.vrl")
(reset)
(progn (bind ?t0 (time)) (load-facts "$facts") (run) (printout t "engine seconds " (- (time) ?t0) crlf))
EOF
      ;;
  esac
  # Every figure is the best of $repeat runs; every answer is checked.
  osecs=-; owall=-; opeak=-
  for ((r = 0; r < repeat; r++)); do
    run_ours
    [ "$answer" = ok ] || { osecs=$secs; owall=$wall; opeak=$peak; break; }
    if [ "$(smaller "$osecs" "$secs")" = "$secs" ]; then osecs=$secs; owall=$wall; fi
    opeak=$(bigger "$opeak" "$peak")
  done
  printf '%-14s %-7s %9s %8s %8s' "$name" "$answer" "$osecs" "$owall" "$(mb "$opeak")"

  [ $prog = manners_tuned ] && [ "$answer" = ok ] && factsecs[$size]=$osecs
  case $prog in
    manners*) peerprog=manners ;;
    *) peerprog=waltzdb ;;
  esac

  if [ $prog = manners_objects ] || [ $prog = load ]; then
    [ $peer = 1 ] && printf ' %12s %12s %10s' - - -
  elif [ $peer = 1 ]; then
    bsecs=-; bpeak=-
    for ((r = 0; r < repeat; r++)); do
      run_peer
      bsecs=$(smaller "$bsecs" "$psecs")
      bpeak=$(bigger "$bpeak" "$peak")
    done
    ratio=-
    case $bsecs in
      -|timeout|wrong:*) ;;
      *) [ "$osecs" != - ] && ratio=$(awk -v p="$bsecs" -v o="$osecs" 'BEGIN { if (o > 0) printf "%.3g", p / o; else print "-" }') ;;
    esac
    printf ' %12s %12s %10s' "$bsecs" "$(mb "$bpeak")" "$ratio"
  fi
  # Beside the fact version: the instance run's seconds over the fact run's.
  iratio=-
  if [ $prog = manners_objects ] && [ -n "${factsecs[$size]:-}" ] && [ "$osecs" != - ]; then
    iratio=$(awk -v i="$osecs" -v f="${factsecs[$size]}" 'BEGIN { if (f > 0) printf "%.3g", i / f; else print "-" }')
  fi
  printf ' %10s\n' "$iratio"

  if [ "$answer" != ok ]; then
    status=1
    sed 's/^/    /' "$tmp/check"
    tail -5 "$tmp/ours" | awk '{ print "    | " $0 }'
  fi
done
[ $peer = 1 ] || echo "(no peer engine: bash ../shared/peers/setup.sh installs it into $peers)"
exit $status
