(+ 1 2)
(deffunction dde-double (?x) (* 2 ?x))
(dde-double 21)
