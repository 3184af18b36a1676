# Programs of the table benchmarks, sourced by their .gen scripts: each
# function writes its program on standard output and leaves the data files it
# reads in the current (scratch) directory. N is the number of facts or
# instances. The data are distinct integers, floats and symbols, so that
# every fact or instance adds three atoms of its own.

# A fact file of N facts, one a line, as save-facts writes it.
fact_file() {
  awk -v n="$1" 'BEGIN { for (k = 1; k <= n; k++) printf "(d (i %d) (f %d.5) (s s%d))\n", k, k, k }' > "$2"
}

# An instance file of N instances, as save-instances writes it.
instance_file() {
  awk -v n="$1" 'BEGIN { for (k = 1; k <= n; k++) printf "([o%d] of D (i %d) (f %d.5) (s s%d))\n", k, k, k, k }' > "$2"
}

# The phase a program times itself, printed as "time of NAME: SECONDS".
# The phase runs in one command so that its variables last; a third
# argument is printed after the time.
timed() {
  echo "(progn (bind ?t0 (time)) $2 (printout t \"time of $1: \" (format nil \"%.3f\" (- (time) ?t0)) crlf) ${3:-})"
}

facts_template='(deftemplate d (slot i) (slot f) (slot s))'
class_definition='(defclass D (is-a USER) (role concrete) (slot i) (slot f) (slot s))'

assert_facts() {
  echo "$facts_template"
  timed assert "(loop-for-count (?k 1 $1) (assert (d (i ?k) (f (+ ?k 0.5)) (s (sym-cat s ?k)))))"
  echo '(printout t "facts " (length$ (get-fact-list)) crlf)'
  echo '(exit)'
}

load_facts() {
  fact_file "$1" facts.dat
  echo "$facts_template"
  timed load-facts '(load-facts "facts.dat")'
  echo '(printout t "facts " (length$ (get-fact-list)) crlf)'
  echo '(exit)'
}

save_facts() {
  fact_file "$1" facts.dat
  echo "$facts_template"
  echo '(load-facts "facts.dat")'
  timed save-facts '(bind ?saved (save-facts "saved.dat"))' '(printout t "saved " ?saved " facts " (length$ (get-fact-list)) crlf)'
  echo '(exit)'
}

make_instances() {
  echo "$class_definition"
  timed make-instance "(loop-for-count (?k 1 $1) (make-instance (sym-cat o ?k) of D (i ?k) (f (+ ?k 0.5)) (s (sym-cat s ?k))))"
  echo '(printout t "instances " (length$ (find-all-instances ((?x D)) TRUE)) crlf)'
  echo '(exit)'
}

load_instances() {
  instance_file "$1" instances.dat
  echo "$class_definition"
  timed load-instances '(load-instances "instances.dat")'
  echo '(printout t "instances " (length$ (find-all-instances ((?x D)) TRUE)) crlf)'
  echo '(exit)'
}

save_instances() {
  instance_file "$1" instances.dat
  echo "$class_definition"
  echo '(load-instances "instances.dat")'
  timed save-instances '(bind ?saved (save-instances "saved.dat"))' '(printout t "saved " ?saved " instances" crlf)'
  echo '(exit)'
}
