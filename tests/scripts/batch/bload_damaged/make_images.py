#!/usr/bin/env python3
"""Makes the images of this folder: good.bin, saved by the shell from the
knowledge base below, and damaged copies of it, each with one fault; then
cross-good.bin, saved from the second knowledge base, whose reset and run
reach every kind of node its damaged copies change.

    make_images.py SHELL    (run from this folder)
    make_images.py --check  (only compares the layouts with the headers)
"""
import os
import struct
import subprocess
import sys
import tempfile

BASE = """
(defmodule A (export ?ALL))
(deftemplate A::t (slot x (type INTEGER) (range 0 9) (default 4)) (multislot y))
(defmodule B (import A ?ALL))
(deftemplate B::other (slot s))
(defclass B::GAUGE (is-a USER) (role concrete) (pattern-match reactive)
  (slot level (default 2)) (multislot marks (default a b)))
(defmessage-handler B::GAUGE show () (printout t "level " ?self:level crlf))
(definstances B::gauges (g1 of GAUGE (level 5)))
(defrule B::watch (object (is-a GAUGE) (level ?l)) (other (s ?l)) => (printout t ?l crlf))
"""

# Its first rule joins an object pattern and a fact pattern, reads both in
# its actions, sends a message whose handler reads a slot of ?self and
# asserts a fact; its second joins a group of two patterns from the right.
CROSS = """
(deftemplate heat 0 10 ((low (0 1) (4 0))))
(deftemplate pair (slot a) (slot b))
(deffacts start (pair (a 1) (b 1)) (heat low) (heat very low))
(defclass GAUGE (is-a USER) (role concrete) (pattern-match reactive) (slot level (default 1)))
(defmessage-handler GAUGE show () (printout t "level " ?self:level crlf))
(definstances gauges (g1 of GAUGE))
(defrule watch (object (is-a GAUGE) (level ?l) (name ?n)) (pair (a ?l) (b ?b))
  => (printout t ?l " " ?b crlf) (send ?n show) (assert (pair (a 2) (b ?b))))
(defrule top (pair (a ?x)) (not (and (pair (a ?y&:(> ?y ?x))) (pair (b ?y))))
  => (printout t "top " ?x crlf))
"""

# Node types of the expression section, each named as in the header that
# owns it: src/kernel/setup.h (FUNCTION_CALL, DEFTEMPLATE_PTR, FUZZY_VALUE,
# SINGLETON_EXPRESSION, RVOID), src/rules/factrete.h (FACT_STORE_MULTIFIELD,
# FACT_JN_VAR2), src/objects/objrtgen.h (OBJ_GET_SLOT_JNVAR1) and
# src/objects/object.h (HANDLER_GET). check_layouts() compares them.
NODE_TYPES = {
    "FUNCTION_CALL": ("src/kernel/setup.h", 10),
    "DEFTEMPLATE_PTR": ("src/kernel/setup.h", 35),
    "FUZZY_VALUE": ("src/kernel/setup.h", 9),
    "SINGLETON_EXPRESSION": ("src/kernel/setup.h", 70),
    "RVOID": ("src/kernel/setup.h", 105),
    "FACT_STORE_MULTIFIELD": ("src/rules/factrete.h", 34),
    "FACT_JN_VAR2": ("src/rules/factrete.h", 30),
    "OBJ_GET_SLOT_JNVAR1": ("src/objects/objrtgen.h", 47),
    "HANDLER_GET": ("src/objects/object.h", 58),
}
FUNCTION_CALL, DEFTEMPLATE_PTR, FUZZY_VALUE, SINGLETON_EXPRESSION, RVOID = (
    NODE_TYPES[k][1] for k in ("FUNCTION_CALL", "DEFTEMPLATE_PTR", "FUZZY_VALUE", "SINGLETON_EXPRESSION", "RVOID"))
FACT_STORE_MULTIFIELD, FACT_JN_VAR2, OBJ_GET_SLOT_JNVAR1, HANDLER_GET = (
    NODE_TYPES[k][1] for k in ("FACT_STORE_MULTIFIELD", "FACT_JN_VAR2", "OBJ_GET_SLOT_JNVAR1", "HANDLER_GET"))

# The bytes of the packed tests the damaged copies change. FACT_JN_VAR2
# (packed by FactGenGetvar in src/rules/factgen.cpp, read by FactJNGetVar2 in
# src/rules/factrete.cpp): byte 0 the pattern number, byte 1 the slot.
# OBJ_GET_SLOT_JNVAR1 (packed in src/objects/objrtgen.cpp; its record is
# described in src/objects/objrtgen.h): byte 2 the pattern number.
FACT_JN_VAR2_PATTERN_BYTE, FACT_JN_VAR2_SLOT_BYTE = 0, 1
OBJ_GET_SLOT_JNVAR1_PATTERN_BYTE = 2
# The same bytes as their owner's header names them (factrete.h as bit
# positions, objrtgen.h as byte offsets); check_layouts() compares them too.
PACKED_FIELDS = {
    "FACT_JN_VAR2_PATTERN": ("src/rules/factrete.h", FACT_JN_VAR2_PATTERN_BYTE * 8),
    "FACT_JN_VAR2_SLOT": ("src/rules/factrete.h", FACT_JN_VAR2_SLOT_BYTE * 8),
    "OBJ_GET_SLOT_JNVAR1_PATTERN": ("src/objects/objrtgen.h", OBJ_GET_SLOT_JNVAR1_PATTERN_BYTE),
}

SOURCE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..")


def check_layouts(root=SOURCE_ROOT):
    """The node types and packed fields above against the #defines of their
    owners: a list of what differs (empty when all agree)."""
    import re
    wrong = []
    for name, (header, value) in list(NODE_TYPES.items()) + list(PACKED_FIELDS.items()):
        with open(os.path.join(root, header)) as f:
            found = re.search(r"^#define\s+%s\s+(\d+)\b" % name, f.read(), re.M)
        if (found is None) or (int(found.group(1)) != value):
            wrong.append("%s: %s in %s" % (name, found and found.group(1), header))
    return wrong


def i32(b, at):
    return struct.unpack_from("<i", b, at)[0]


def walk(b):
    """Offsets of the size field of every item block, and of the sections."""
    layout = {"storage": {}, "data": {}}
    p = 16

    def section(items):
        nonlocal p
        while b[p] != 1:
            name = b[p:p + 20].split(b"\0")[0].decode()
            items[name] = p + 20
            p += 24 + i32(b, p + 20)
        p += 20

    section(layout["storage"])
    layout["functions"] = p
    p += 8 + i32(b, p + 4)
    layout["symbols"] = p
    p += 8 + i32(b, p + 4)
    p += 4 + 8 * i32(b, p)
    layout["integers"] = p
    p += 4 + 4 * i32(b, p)
    # The bit maps: a length byte before the bytes of each.
    bitmaps = []
    at = p + 8
    for _ in range(i32(b, p)):
        bitmaps.append(at + 1)
        at += 1 + b[at]
    p += 8 + i32(b, p + 4)
    layout["fuzzy values"] = p
    values = i32(b, p)
    p += 4
    for _ in range(values):
        p += 4
        p += 2 + struct.unpack_from("<H", b, p)[0]
        p += 2 + 16 * struct.unpack_from("<H", b, p)[0]
    layout["bitmaps"] = bitmaps
    layout["expressions"] = p
    p += 4 + 14 * i32(b, p)
    layout["constraints"] = p
    p += 4 + 23 * i32(b, p)
    section(layout["data"])
    assert p == len(b)
    return layout


def put(b, at, data):
    b = bytearray(b)
    b[at:at + len(data)] = data
    return bytes(b)


def save(shell, base):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "make.bat"), "w") as f:
            f.write("(set-dynamic-constraint-checking TRUE)\n" + base + '(bsave "image.bin")\n(exit)\n')
        subprocess.run([shell, "-f", "make.bat"], cwd=work, stdout=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=False)
        return open(os.path.join(work, "image.bin"), "rb").read()


def nodes(b, layout):
    """(offset, type, value, argList, nextArg) of every expression node."""
    at = layout["expressions"]
    found = []
    for k in range(i32(b, at)):
        record = at + 4 + 14 * k
        found.append((record, struct.unpack_from("<h", b, record)[0]) +
                     struct.unpack_from("<iii", b, record + 2))
    return found


def cross_images(shell):
    """The second image and copies of it whose nodes do not fit what they
    name; loaded, nearly all of them ended the program at reset or run."""
    good = save(shell, CROSS)
    layout = walk(good)
    found = nodes(good, layout)
    bitmaps = layout["bitmaps"]

    def bitmap_of(kind):
        return bitmaps[next(n[2] for n in found if n[1] == kind)]

    fact_test = bitmap_of(FACT_JN_VAR2)
    object_test = bitmap_of(OBJ_GET_SLOT_JNVAR1)
    slot_reference = bitmap_of(HANDLER_GET)
    # The last value of the rule's assert call gets the node after it as one
    # more value, past the deftemplate's two slots.
    call = next(k for k, n in enumerate(found)
                if (n[1] == FUNCTION_CALL) and (n[3] != -1) and (found[n[3]][1] == DEFTEMPLATE_PTR)
                and any(m[1] == FACT_JN_VAR2 for m in found[n[3] + 1:n[3] + 3]))
    last = found[call][3]
    while found[last][4] != -1:
        last = found[last][4]
    storage, data = layout["storage"], layout["data"]
    # The joins, after the rule block's module headers, rules and locators.
    modules, rules, joins, locators = struct.unpack_from("<4i", good, storage["defrule"] + 4)
    join_records = data["defrule"] + 4 + 12 * modules + 66 * rules + 8 * locators
    join = [join_records + 30 * k for k in range(joins)]
    right_join = next(j for j in join if struct.unpack_from("<H", good, j)[0] & 4)
    activating = [j for j in join if i32(good, j + 26) != -1]
    # The first point of the fuzzy value low: its name, then its x values.
    fuzzy = layout["fuzzy values"] + 4
    low_x = fuzzy + 4 + 2 + struct.unpack_from("<H", good, fuzzy + 4)[0] + 2
    constant = [n for n in found if n[1] == 2][-1]
    # A last argument given for a sibling a node that already is one.
    linked = {n[3] for n in found if n[3] != -1} | {n[4] for n in found if n[4] != -1}
    last_argument = next(k for k, n in enumerate(found) if (n[3] == -1) and (n[4] == -1) and
                         any(m in linked for m in range(k + 2, len(found))))
    shared = next(m for m in range(last_argument + 2, len(found)) if m in linked)
    first_rule = data["defrule"] + 4 + 12 * modules
    actions = i32(good, first_rule + 22)
    # The first pattern node with an entry join: the fact pattern's last.
    fact_nodes = i32(good, storage["facts"] + 4)
    terminal = next(data["facts"] + 4 + 28 * k for k in range(fact_nodes)
                    if i32(good, data["facts"] + 4 + 28 * k) != -1)
    # A node of the rule's actions (the value printed first) made a direct
    # slot reference, which only a handler's body may hold.
    printed = next(n for n in found if n[1] == OBJ_GET_SLOT_JNVAR1)
    slot_node = next(n for n in found if n[1] == HANDLER_GET)
    return {
        "cross-good.bin": good,
        # The fact pattern's test reads the object pattern as a fact (the
        # rule silently never fired).
        "fact-test-of-object-pattern.bin": put(good, fact_test + FACT_JN_VAR2_PATTERN_BYTE, b"\x00"),
        # The fact pattern enters no join: the join is fed by nothing.
        "join-without-pattern.bin": put(good, terminal, struct.pack("<i", -1)),
        "slot-reference-in-rule.bin": put(good, printed[0], struct.pack("<hi", HANDLER_GET, slot_node[2])),
        # The join taking the group from the right names a join that does not
        # end the group: its own join on the left.
        "group-ends-elsewhere.bin": put(good, right_join + 6, struct.pack("<i", i32(good, right_join + 14))),
        # The first rule's last join activates the second rule.
        "rule-activated-by-other-join.bin": put(good, activating[0] + 26, struct.pack("<i", i32(good, activating[1] + 26))),
        "fuzzy-point-not-a-number.bin": put(good, low_x, struct.pack("<d", float("nan"))),
        "node-reached-twice.bin": put(good, found[last_argument][0] + 10, struct.pack("<i", shared)),
        # The first rule's actions start inside its first action.
        "actions-inside-expression.bin": put(good, first_rule + 22, struct.pack("<i", actions + 1)),
        # The last symbol (the second rule's crlf) made the void node that
        # marks the default of a switch.
        "void-node-outside-switch.bin": put(good, constant[0], struct.pack("<hi", RVOID, -1)),
        "slot-past-template.bin": put(good, fact_test + FACT_JN_VAR2_SLOT_BYTE, b"\x7f"),
        "fact-pattern-past-rule.bin": put(good, fact_test + FACT_JN_VAR2_PATTERN_BYTE, b"\x09"),
        "object-pattern-past-rule.bin": put(good, object_test + OBJ_GET_SLOT_JNVAR1_PATTERN_BYTE, b"\x09"),
        "assert-past-template.bin": put(good, found[last][0] + 10, struct.pack("<i", last + 1)),
        "slot-reference-unknown.bin": put(good, slot_reference + 2, struct.pack("<H", 0x7FFF)),
    }


# Knowledge bases whose images, each with one field changed, loaded and then
# crashed or hung at reset, at a listing, at a call or at a run.
ROOM = "(deftemplate room (slot id))\n(deffacts d (room (id r1)))\n"
TAGS = ("(deftemplate tags (multislot t))\n(deffacts d (tags (t a b)))\n"
        "(defrule r (tags (t $?x)) => (assert (tags (t $?x))) (printout t ?x crlf))\n")
IMPLIED = "(deftemplate p (slot x) (multislot y))\n(deffacts d (q))\n"
FUZZY = "(deftemplate heat 0 10 ((low (0 1) (4 0))))\n(deffacts d (heat low))\n(defrule s (x ?v) => (assert (heat (?v 1) (6 0))))\n"
QUERY = "(deffunction f () (do-for-all-instances ((?s INITIAL-OBJECT)) TRUE (printout t ?s crlf)))\n"
TWO_RULES = "(defrule a (x) =>)\n(defrule b (y) =>)\n"
JOINED = '(defrule r (a) (b) => (printout t "fired" crlf))\n'
HELPERS = """
(deftemplate pair (slot a) (slot b))
(defclass A (is-a USER) (role concrete) (slot v))
(deffunction g ($?l) (progn$ (?e ?l) (printout t ?e crlf))
  (loop-for-count (?i 1 2) do (printout t ?i crlf))
  (make-instance a1 of A (v 1)) (printout t (+ 1 (expand$ ?l)) crlf))
(defrule r ?f <- (pair (a 1)) => (modify ?f (b 2)))
"""


def symbols_of(b, layout):
    at = layout["symbols"]
    return b[at + 8:at + 8 + i32(b, at + 4)].split(b"\0")


def functions_of(b, layout):
    at = layout["functions"]
    return b[at + 8:at + 8 + i32(b, at + 4)].split(b"\0")


def calls(b, layout, found, name):
    """The call nodes of the function named."""
    index = functions_of(b, layout).index(name)
    return [n for n in found if (n[1] == FUNCTION_CALL) and (n[2] == index)]


def runtime_images(shell):
    images = {}
    # The slot id made a multislot: the deffacts gives it one field.
    good = save(shell, ROOM)
    layout = walk(good)
    data = layout["data"]["deftemplate"]
    counts = struct.unpack_from("<5i", good, layout["storage"]["deftemplate"] + 4)
    templates, slots, modules, variables, terms = counts
    slot_records = data + 4 + 12 * modules + 27 * templates + 24 * variables + 8 * terms
    names = symbols_of(good, layout)
    slot = next(slot_records + 17 * k for k in range(slots) if names[i32(good, slot_records + 17 * k)] == b"id")
    images["single-slot-made-multislot.bin"] = put(good, slot + 4, bytes([good[slot + 4] | 1]))
    # The constraints of the multislot t made to allow fuzzy values, which
    # no multislot holds: the deffacts' fact was refused at reset and its
    # fields lost.
    good = save(shell, TAGS)
    layout = walk(good)
    data = layout["data"]["deftemplate"]
    templates, slots, modules, variables, terms = struct.unpack_from("<5i", good, layout["storage"]["deftemplate"] + 4)
    slot_records = data + 4 + 12 * modules + 27 * templates + 24 * variables + 8 * terms
    names = symbols_of(good, layout)
    slot = next(slot_records + 17 * k for k in range(slots) if names[i32(good, slot_records + 17 * k)] == b"t")
    constraint = layout["constraints"] + 4 + 23 * i32(good, slot + 5)
    images["multislot-of-fuzzy-values.bin"] = put(good, constraint + 1, bytes([good[constraint + 1] | 2]))
    # The rule's assert made a printout: the fields packed for the fact's
    # multislot were printed and never released.
    found = nodes(good, layout)
    printout = functions_of(good, layout).index(b"printout")
    packing = next(c for c in calls(good, layout, found, b"assert")
                   if any(n[1] == FACT_STORE_MULTIFIELD for n in found[c[3]:c[3] + 3]))
    images["multislot-fields-outside-assert.bin"] = put(good, packing[0] + 2, struct.pack("<i", printout))

    # The initial fact asserted as a p, whose two slots it gives no value;
    # the value of the deffacts' implied fact q made a symbol and a
    # deftemplate.
    good = save(shell, IMPLIED)
    layout = walk(good)
    found = nodes(good, layout)
    stub = next(n for n in found if (n[1] == DEFTEMPLATE_PTR) and (n[2] == 0) and (n[4] == -1))
    images["assert-of-other-template.bin"] = put(good, stub[0] + 2, struct.pack("<i", 1))
    store = next(n for n in found if n[1] == FACT_STORE_MULTIFIELD)
    images["implied-fact-of-symbol.bin"] = put(good, store[0], struct.pack("<h", 2))
    images["slot-value-of-template.bin"] = put(good, store[0], struct.pack("<hi", DEFTEMPLATE_PTR, 0))

    # The fuzzy fact asserted without its fuzzy value; the singleton set
    # given one pair more than it holds.
    good = save(shell, FUZZY)
    layout = walk(good)
    found = nodes(good, layout)
    fuzzy_assert = next(n for n in found if (n[1] == DEFTEMPLATE_PTR) and (n[4] != -1) and
                        (found[n[4]][1] == FUZZY_VALUE))
    images["fuzzy-fact-without-value.bin"] = put(good, fuzzy_assert[0] + 10, struct.pack("<i", -1))
    singleton = next(n for n in found if n[1] == SINGLETON_EXPRESSION)
    pair_count = found[found[singleton[3]][4]]
    integers = layout["integers"] + 4
    assert i32(good, integers + 4 * pair_count[2]) == 2
    images["singleton-past-its-pairs.bin"] = put(good, integers + 4 * pair_count[2], struct.pack("<i", 3))

    # The query's member reference named a query 65536 out.
    good = save(shell, QUERY)
    layout = walk(good)
    found = nodes(good, layout)
    reference = calls(good, layout, found, b"(query-instance)")[0]
    depth = found[reference[3]]
    integers = layout["integers"] + 4
    zero = next(k for k in range(i32(good, layout["integers"])) if i32(good, integers + 4 * k) == 0)
    assert depth[2] == zero
    images["query-reference-outside-query.bin"] = put(good, integers + 4 * zero + 2, b"\x01")

    # The first rule's next made itself: list-defrules never ended.
    good = save(shell, TWO_RULES)
    layout = walk(good)
    modules = i32(good, layout["storage"]["defrule"] + 4)
    first_rule = layout["data"]["defrule"] + 4 + 12 * modules
    images["rule-chain-loops.bin"] = put(good, first_rule + 8, struct.pack("<i", 0))

    # The first join made negated: the first assert ended the program.
    good = save(shell, JOINED)
    layout = walk(good)
    modules, rules, joins, locators = struct.unpack_from("<4i", good, layout["storage"]["defrule"] + 4)
    join_records = layout["data"]["defrule"] + 4 + 12 * modules + 66 * rules + 8 * locators
    first_join = next(join_records + 30 * k for k in range(joins) if good[join_records + 30 * k] & 1)
    images["first-join-negated.bin"] = put(good, first_join, bytes([good[first_join] | 8]))

    # The helpers the parsers build: the progn$ field's depth made a
    # symbol, the make-instance slot override lost the node holding its
    # values, the expansion call holds a constant, the modify names its
    # slot by a string; the modify names a slot past its deftemplate's.
    good = save(shell, HELPERS)
    layout = walk(good)
    found = nodes(good, layout)
    field = calls(good, layout, found, b"(get-progn$-field)")[0]
    images["progn-field-depth-not-integer.bin"] = put(good, found[field[3]][0], struct.pack("<h", 2))
    make = next(c for c in calls(good, layout, found, b"make-instance") if found[found[c[3]][4]][4] != -1)
    override = found[found[make[3]][4]][4]
    images["instance-override-without-values.bin"] = put(good, found[override][0] + 10, struct.pack("<i", -1))
    expansion = calls(good, layout, found, b"(expansion-call)")[0]
    images["expansion-call-of-constant.bin"] = put(good, found[expansion[3]][0], struct.pack("<h", 2))
    modify = calls(good, layout, found, b"modify")[0]
    slot_given = found[found[modify[3]][4]]
    images["modify-slot-of-string.bin"] = put(good, slot_given[0], struct.pack("<hi", 3, 0))
    integers = layout["integers"] + 4
    two = next(k for k in range(i32(good, layout["integers"])) if i32(good, integers + 4 * k) == 2)
    images["modify-slot-past-template.bin"] = put(good, slot_given[0] + 2, struct.pack("<i", two))

    # Sizes the file does not hold: its storage section all zeros (as a
    # gigabyte of zeros after the header was, which took five times its
    # size in memory before it was refused), and a first storage block
    # declared larger than the file.
    images["zeros-after-header.bin"] = good[:16] + bytes(4096)
    images["block-larger-than-file.bin"] = put(good, layout["storage"]["defmodule"], struct.pack("<i", 0x7FFFFF00))
    return images


def main():
    wrong = check_layouts()
    if wrong:
        sys.exit("node types differ from their headers: " + "; ".join(wrong))
    if sys.argv[1] == "--check":
        return
    shell = os.path.abspath(sys.argv[1])
    good = save(shell, BASE)
    layout = walk(good)
    storage, data = layout["storage"], layout["data"]
    symbols = layout["symbols"]
    symbols_end = symbols + 8 + i32(good, symbols + 4)

    # The records of the class block, found from its counts.
    counts = struct.unpack_from("<9i", good, storage["defclass"] + 4)
    modules, classes, links, names, slots = counts[:5]
    module_headers = data["defclass"] + 4
    class_records = module_headers + 12 * modules
    link_records = class_records + 63 * classes
    name_records = link_records + 4 * links
    slot_records = name_records + 12 * names
    template_records = slot_records + 22 * slots
    user_class = class_records + 63 * (classes - 1)
    templates, maps, handlers = counts[5:8]
    handler_records = template_records + 4 * templates + 2 * maps
    texts = good[symbols + 8:symbols_end].split(b"\0")
    handler_named = {texts[i32(good, handler_records + 19 * h + 7)]: handler_records + 19 * h
                     for h in range(handlers) if good[handler_records + 19 * h] & 1}
    # The slot records of GAUGE come last: level, then marks.
    marks_slot = template_records - 22
    marks_flags = struct.unpack_from("<H", good, marks_slot)[0]
    assert marks_flags & 2

    # The names of the function table, each with its first letter changed.
    functions = bytearray(good)
    count, total = i32(good, layout["functions"]), i32(good, layout["functions"] + 4)
    at = layout["functions"] + 8
    for _ in range(count):
        functions[at] = ord("~")
        at = good.index(b"\0", at) + 1

    # The class storage block cut to 32 bytes.
    cut = storage["defclass"]
    short_block = good[:cut] + struct.pack("<i", 32) + good[cut + 4:cut + 36] + good[cut + 40:]

    # The first argument of the definstances' call made a node that reads
    # the fact being matched, which only a rule's networks evaluate.
    counts = struct.unpack_from("<2i", good, storage["definstances"] + 4)
    root = i32(good, data["definstances"] + 4 + 12 * counts[0] + 12)
    match_node = put(good, layout["expressions"] + 4 + 14 * (root + 1),
                     struct.pack("<hi", 26, -1))

    images = {
        "good.bin": good,
        "truncated-in-header.bin": good[:12],
        "truncated-in-storage.bin": good[:58],
        "truncated-in-atoms.bin": good[:symbols + 20],
        "truncated-in-data.bin": good[:-30],
        "negative-block-size.bin": put(good, storage["defrule"], struct.pack("<i", -8)),
        "index-out-of-range.bin": put(good, data["defmodule"] + 4, struct.pack("<i", 0xFFFF)),
        "no-defmodule-item.bin": put(good, storage["defmodule"] - 20, b"nom"),
        "text-without-terminator.bin": put(good, symbols_end - 1, b"x"),
        "missing-functions.bin": bytes(functions),
        "other-version.bin": put(good, 12, b"5"),
        "class-id-out-of-range.bin": put(good, user_class + 13, struct.pack("<H", 0xFFFF)),
        "slot-index-out-of-range.bin": put(good, template_records, struct.pack("<i", slots)),
        "truncated-class-block.bin": short_block,
        "match-node-in-definstances.bin": match_node,
        "no-defclass-item.bin": put(put(good, storage["defclass"] - 20, b"X"), data["defclass"] - 20, b"X"),
        # USER's system handler delete renamed print, so that instances
        # could never be deleted nor the image cleared.
        "user-handler-renamed.bin": put(good, handler_named[b"delete"] + 7,
                                        good[handler_named[b"print"] + 7:handler_named[b"print"] + 11]),
        # The multislot marks, whose default holds two values, made a
        # single-field slot.
        "several-values-single-slot.bin": put(good, marks_slot, struct.pack("<H", marks_flags & ~2)),
        # The slot level kept its static default but lost the value, which
        # init-slots stores.
        "static-default-missing.bin": put(good, marks_slot - 22 + 10, struct.pack("<i", -1)),
    }
    images.update(cross_images(shell))
    images.update(runtime_images(shell))
    for name, image in images.items():
        with open(name, "wb") as f:
            f.write(image)


if __name__ == "__main__":
    main()
