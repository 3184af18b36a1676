(progn (bind ?m (create$)) (loop-for-count (?i 1 4000) (bind ?m (create$ ?m ?i))) (+ (length$ ?m) (nth$ 4000 ?m)))
(exit)
