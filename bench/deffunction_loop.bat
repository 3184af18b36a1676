(deffunction step (?acc ?i $?rest) (+ ?acc (mod ?i 7) (length$ ?rest)))
(deffunction sum-steps (?n) (bind ?s 0) (loop-for-count (?i 1 ?n) (bind ?s (step ?s ?i))) ?s)
(sum-steps 1000000)
(exit)
