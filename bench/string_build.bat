(progn (bind ?s "") (loop-for-count (?i 1 10000) (bind ?s (str-cat ?s (mod ?i 10)))) (str-length ?s))
(exit)
