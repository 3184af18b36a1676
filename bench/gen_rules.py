"""Writes a construct file of 20 deftemplates and 1,000 rules over them,
each rule joining two or three templates on shared variables, with a test,
a negated pattern and literal restrictions, so that loading exercises the
whole rule compiler and the sharing of pattern nodes and joins."""
import random
import sys

random.seed(7)
out = open(sys.argv[1], "w")
for t in range(20):
    out.write("(deftemplate t%d (slot a) (slot b) (slot c (type INTEGER)) (multislot m))\n" % t)
for r in range(1000):
    ts = random.sample(range(20), 3)
    k = random.randint(0, 9)
    out.write("(defrule r%d\n" % r)
    out.write("   (t%d (a ?x) (b v%d) (c ?c&:(> ?c %d)))\n" % (ts[0], k, r % 50))
    out.write("   (t%d (a ?x) (b ?y) (m $? ?y $?))\n" % ts[1])
    out.write("   (not (t%d (a ?y) (c %d)))\n" % (ts[2], r % 7))
    out.write("   (test (neq ?x ?y))\n")
    out.write("   =>\n   (assert (t%d (a ?y) (b ?x) (c (+ ?c 1)))))\n" % ts[2])
