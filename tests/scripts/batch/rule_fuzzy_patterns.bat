; Fuzzy patterns: a fuzzy fact matches the terms, a variable and a negated
; term, and not a crisp number.
(deftemplate temp 0 100 C ((cold (Z 10 30)) (hot (S 60 90)) (warm (PI 15 50))))
(defrule is-hot (temp hot) => (printout t "hot" crlf))
(defrule is-cold (temp cold) => (printout t "cold" crlf))
(defrule any (temp ?t) => (printout t "any" crlf))
(defrule number (temp 3) =>)
(defrule negated (temp ~hot) =>)
(assert (temp very hot))
(agenda)
(run)
(ppdefrule is-hot)
