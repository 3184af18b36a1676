(progn (bind ?m (create$ a b c d e f g h i j k l m n o p)) (bind ?n 0) (loop-for-count (?i 1 200000) (bind ?n (+ ?n (length$ (subseq$ ?m 2 (+ 2 (mod ?i 10)))) (nth$ (+ 1 (mod ?i 5)) (create$ 1 2 3 4 5)) (if (member$ h (rest$ ?m)) then 1 else 0)))) ?n)
(exit)
