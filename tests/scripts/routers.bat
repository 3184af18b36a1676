;; Input through the routers: carriage returns, high bytes and exit.
(+ 1 2)
(str-cat "a
b")
(str-length "ÿþ")
(sub-string 2 2 "aÿb")
(exit 0)
(printout t "before exit" crlf)
(exit)
(printout t "never printed" crlf)
