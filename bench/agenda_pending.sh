# Writes a program that makes 10^5 pending activations under the strategy
# named by $1, times their placement, fires them all and checks that they
# fired in the strategy's order. Half the facts match a one-pattern rule,
# half a rule with a test (the more complex one); each fact's position in
# the firing order is checked through its rank under the strategy. Under lex
# and mea every activation is made at once by one go fact that both rules
# match first, so that each is placed among all the others by the time tag
# of its item.
strategy=${1:?usage: agenda_pending.sh STRATEGY}
n=100000
case $strategy in
  depth|lex|mea) rank='(- 0 ?i)' ;;
  breadth) rank='?i' ;;
  complexity) rank='(if (eq ?k b) then ?i else (+ ?i 1000000))' ;;
  simplicity) rank='(if (eq ?k a) then ?i else (+ ?i 1000000))' ;;
  random) rank='0' ;;
  *) echo "unknown strategy $strategy" >&2; exit 1 ;;
esac
go= trigger=
case $strategy in
  lex|mea) go='(go) '; trigger='(assert (go))' ;;
esac
cat <<VRL
(set-strategy $strategy)
(deftemplate item (slot id) (slot kind))
(defglobal ?*fired* = 0 ?*last* = -10000000 ?*ordered* = TRUE ?*sum* = 0)
(deffunction fired (?i ?k)
  (bind ?r $rank)
  (if (< ?r ?*last*) then (bind ?*ordered* FALSE))
  (bind ?*last* ?r)
  (bind ?*fired* (+ ?*fired* 1))
  (bind ?*sum* (+ ?*sum* (mod ?i 1000))))
(defrule simple $go(item (id ?i) (kind a)) => (fired ?i a))
(defrule complex $go(item (id ?i) (kind b)) (test (> ?i 0)) => (fired ?i b))
(progn (bind ?t0 (time))
  (loop-for-count (?i 1 $n) (assert (item (id ?i) (kind (if (evenp ?i) then a else b)))))
  (bind ?t1 (time)) $trigger
  (printout t "made by the go fact in " (- (time) ?t1) " s" crlf)
  (printout t "10^5 activations placed under $strategy: " (- (time) ?t0) " s" crlf)
  (bind ?t0 (time)) (run)
  (printout t "fired under $strategy in " (- (time) ?t0) " s" crlf)
  (printout t "fired " ?*fired* ", in order " ?*ordered* ", checksum " ?*sum* crlf)
  (open "/proc/self/status" st "r") (bind ?l (readline st))
  (while (neq ?l EOF)
    (if (eq (sub-string 1 6 ?l) "VmHWM:") then (printout t "peak memory of the process: " (sub-string 7 (str-length ?l) ?l) crlf))
    (bind ?l (readline st)))
  (close st))
(exit)
VRL
