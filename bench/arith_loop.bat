(progn (bind ?s 0) (loop-for-count (?i 1 3000000) (bind ?s (+ ?s (mod ?i 7)))) ?s)
(exit)
