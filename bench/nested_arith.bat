(progn (bind ?s 0) (bind ?i 0) (while (< ?i 300000) (bind ?i (+ ?i 1)) (bind ?s (+ ?s (* 2 (- (div ?i 1000) (mod ?i 3)) (+ 1 2 3)) (abs (- 5 (max 1 (mod ?i 9) 3)))))) ?s)
(exit)
