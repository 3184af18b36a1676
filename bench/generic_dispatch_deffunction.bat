(deffunction weigh (?x) (if (stringp ?x) then (str-length ?x) else (if (symbolp ?x) then 2 else (if (floatp ?x) then 3 else (mod ?x 7)))))
(deffunction sum-weights (?n) (bind ?s 0) (loop-for-count (?i 1 ?n) (bind ?s (+ ?s (weigh ?i)))) ?s)
(sum-weights 1000000)
(exit)
