; Rules loaded from a file share the patterns and joins they have in common.
(watch compilations)
(load "rule_sharing.vrl")
(unwatch compilations)
; Pretty-printing and listing the loaded rules, and undefining one twice.
(ppdefrule a2)
(ppdefrule big)
(list-defrules)
(get-defrule-list)
(defrule-module a1)
(undefrule a3)
(rules)
(undefrule a3)
; Loading the file again redefines the rules, sharing the joins that remain.
(watch compilations)
(load "rule_sharing.vrl")
