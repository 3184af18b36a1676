3.5
1.
1e5
-2.5e-3
"a\"b"
[i1]
007
12abc
abc def ghi
"one
two"
(+ 1
   2)
(+ 1 2) ; comment
; a comment line

   
(+ 3 4) (+ 5 6)
)
) (+ 1 2)
(1)
("x")
(foo)
(foo 1 2)
2147483648
-2147483649
(+ 1 2))
?*none*
(progn)
(create$ a "b" 3 4.5 [c])
(create$)
(eq)
(time 1)
(+ 1 (foo))
(+ 1 2
