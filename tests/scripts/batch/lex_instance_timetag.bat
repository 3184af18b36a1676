;; Under lex and mea an instance changed in a slot no pattern reads becomes
;; the newest entity of the activations it is already in: re-sorting them
;; compares its new time tag, while a fact keeps the one it was asserted with.
(defclass THING (is-a USER) (role concrete) (pattern-match reactive) (slot v (create-accessor read-write)) (slot w))
(defrule R (a ?x) (object (is-a THING) (w ?y)) =>)
(reset)
(make-instance t1 of THING (v 0) (w 0))
(make-instance t2 of THING (v 0) (w 0))
(assert (a 1))
(set-strategy lex)
(agenda)
(send [t1] put-v 5)
(set-strategy depth)
(set-strategy lex)
(agenda)
(set-strategy mea)
(agenda)
