(progn (bind ?n 0) (loop-for-count (?i 1 100000) (bind ?t (str-cat "item-" ?i "-" (upcase "abc"))) (bind ?n (+ ?n (str-length ?t) (str-index "-" ?t) (str-length (sub-string 2 4 ?t)) (if (eq (sym-cat x (mod ?i 3)) x1) then 1 else 0)))) ?n)
(exit)
