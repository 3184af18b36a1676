# Writes a program that makes 10^5 pending activations under the strategy
# named by $1, times their placement, fires them all and checks that they
# fired in the strategy's order. The items are the pairs (h, l) of 1..400 by
# 1..250, asserted in that order, so that the program holds few distinct
# numbers: its time is the agenda's, not that of the tables of numbers. Half
# the items (even l) match a one-pattern rule, half a rule with a test (the
# more complex one); each firing checks that its item's rank under the
# strategy does not come before the last one's. Under lex and mea every
# activation is made at once by one go fact that both rules match first, so
# that each is placed among all the others by the time tag of its item.
strategy=${1:?usage: agenda_pending.sh STRATEGY}
# The rank of item (h, l) of kind k: a list compared element by element.
case $strategy in
  depth|lex|mea) rank='(create$ 0 (- 0 ?h) (- 0 ?l))' ;;
  breadth) rank='(create$ 0 ?h ?l)' ;;
  complexity) rank='(create$ (if (eq ?k b) then 0 else 1) ?h ?l)' ;;
  simplicity) rank='(create$ (if (eq ?k a) then 0 else 1) ?h ?l)' ;;
  random) rank='(create$ 0 0 0)' ;;
  *) echo "unknown strategy $strategy" >&2; exit 1 ;;
esac
go= trigger=
case $strategy in
  lex|mea) go='(go) '; trigger='(assert (go))' ;;
esac
cat <<VRL
(set-strategy $strategy)
(deftemplate item (slot h) (slot l) (slot kind))
(defglobal ?*thousands* = 0 ?*units* = 0 ?*last* = (create\$ -1000 -1000 -1000) ?*ordered* = TRUE
   ?*sum* = 0)
(deffunction earlier (?a ?b)
  (loop-for-count (?i 1 3)
    (if (< (nth\$ ?i ?a) (nth\$ ?i ?b)) then (return TRUE))
    (if (> (nth\$ ?i ?a) (nth\$ ?i ?b)) then (return FALSE)))
  FALSE)
(deffunction fired (?h ?l ?k)
  (bind ?r $rank)
  (if (earlier ?r ?*last*) then (bind ?*ordered* FALSE))
  (bind ?*last* ?r)
  (bind ?*units* (+ ?*units* 1))
  (if (= ?*units* 1000) then (bind ?*units* 0) (bind ?*thousands* (+ ?*thousands* 1)))
  (bind ?*sum* (mod (+ ?*sum* ?l ?h) 1000)))
(defrule simple $go(item (h ?h) (l ?l) (kind a)) => (fired ?h ?l a))
(defrule complex $go(item (h ?h) (l ?l) (kind b)) (test (> ?l 0)) => (fired ?h ?l b))
(progn (bind ?t0 (time))
  (loop-for-count (?h 1 400)
    (loop-for-count (?l 1 250) (assert (item (h ?h) (l ?l) (kind (if (evenp ?l) then a else b))))))
  (bind ?t1 (time)) $trigger
  (printout t "10^5 activations placed under $strategy: " (- (time) ?t0) " s" crlf)
  (bind ?t0 (time)) (run)
  (printout t "fired under $strategy in " (- (time) ?t0) " s" crlf)
  (printout t "fired " ?*thousands* " thousand and " ?*units* ", in order " ?*ordered* ", checksum " ?*sum* crlf)
  (open "/proc/self/status" st "r") (bind ?line (readline st))
  (while (neq ?line EOF)
    (if (eq (sub-string 1 6 ?line) "VmHWM:") then
      (printout t "peak memory of the process: " (sub-string 7 (str-length ?line) ?line) crlf))
    (bind ?line (readline st)))
  (close st))
(exit)
VRL
