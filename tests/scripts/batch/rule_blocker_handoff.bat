; Two negated joins keyed on k with a test beside the key: each request is
; blocked by the first hold of its key that passes the test.
(deftemplate req (slot id) (slot k))
(deftemplate hold (slot k) (slot w))
(defrule free
   (req (id ?i) (k ?k))
   (not (hold (k ?k) (w ?w&:(> ?w ?i))))
   =>)
(defrule other
   (req (id ?i) (k ?k))
   (not (hold (k ?k) (w ~?i)))
   =>)
(watch activations)
(assert (hold (k a) (w 1)) (hold (k a) (w 5)) (hold (k b) (w 9)) (hold (k a) (w 3)) (hold (k a) (w 7)))
(assert (req (id 2) (k a)) (req (id 4) (k a)) (req (id 6) (k a)) (req (id 1) (k b)))
; Retracting a blocker hands its rows to the next hold that blocks them, in
; memory order, and frees the rows none blocks.
(retract 1)
(retract 0)
(retract 3)
(agenda)
(retract 4)
(agenda)
; New holds block freed requests again; retracting the newest blocker hands
; its rows on or frees them.
(assert (hold (k a) (w 8)))
(assert (hold (k a) (w 4)))
(retract 9)
(agenda)
(matches free)
; A request blocked by nothing any more activates both rules.
(retract 2)
(agenda)
(exit)
