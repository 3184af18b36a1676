# Checks a WaltzDB answer against its input facts, without trusting the
# program. From the lines of the file it finds the junctions itself (points
# where two or three lines meet) and their kinds (tee: two opposite lines,
# the third is the stem; arrow: all three lines within less than a half turn,
# the middle one is the shaft; fork: otherwise; L: two lines). The answer must
# print one "junction" line per junction and the count EXPECTED, give each end
# of every line exactly one label ("label BASE TO LABEL"), the same at both
# ends, and give every junction a labelling of its kind from the label table
# of the file (the two outer lines of a tee or an arrow, and all lines of a
# fork or an L, taken in either order).
# With -v labels=no only the junctions are checked: the peer engine's own
# rule set (waltzdb_peer.vrl) keeps every labelling a junction admits.
# Usage: awk -v expected=N [-v labels=no] -f check_waltzdb.awk FACTS.fct OUTPUT
# Prints "ok" or the first faults found, and exits 1 on a fault.

function slot(line, name,   s) {
  s = line
  if (!sub(".*\\(" name " ", "", s)) return ""
  sub("\\).*", "", s)
  return s
}
function fault(msg) { if (faults++ < 10) print msg }
function px(p) { return int(p / 100) }
function py(p) { return p % 100 }
function cross(b, u, v) {
  return (px(u) - px(b)) * (py(v) - py(b)) - (py(u) - py(b)) * (px(v) - px(b))
}
function dot(b, u, v) {
  return (px(u) - px(b)) * (px(v) - px(b)) + (py(u) - py(b)) * (py(v) - py(b))
}
function legal(kind, a, b, c) { return ((kind SUBSEP a SUBSEP b SUBSEP c) in table) }

FNR == NR {
  if ($0 ~ /^\(label /) {
    table[slot($0, "name"), slot($0, "n1"), slot($0, "n2"), slot($0, "n3")] = 1
  } else if ($0 ~ /^\(line /) {
    a = slot($0, "p1") + 0; b = slot($0, "p2") + 0
    nl++; la[nl] = a; lb[nl] = b
    nb[a, ++deg[a]] = b; nb[b, ++deg[b]] = a
  }
  next
}
$1 == "junction" { printed++; next }
$1 == "label" && NF == 4 {
  if (($2 + 0, $3 + 0) in lab) fault("two labels for the edge " $2 " -> " $3)
  lab[$2 + 0, $3 + 0] = $4
  next
}
END {
  for (p in deg) {
    if (deg[p] == 2 || deg[p] == 3) junctions++
  }
  if (expected != "" && junctions != expected + 0)
    fault("the input has " junctions " junctions, not " expected)
  if (printed != junctions) fault(printed + 0 " junctions printed for " junctions)
  if (labels == "no") {
    if (faults) exit 1
    print "ok"
    exit 0
  }
  for (i = 1; i <= nl; i++) {
    a = la[i]; b = lb[i]
    if (!((a, b) in lab) || !((b, a) in lab)) fault("line " a "-" b " not labelled at both ends")
    else if (lab[a, b] != lab[b, a]) fault("line " a "-" b " labelled " lab[a, b] " and " lab[b, a])
  }
  for (p in deg) {
    if (deg[p] != 2 && deg[p] != 3) continue
    x = nb[p, 1]; y = nb[p, 2]; z = nb[p, 3]
    lx = lab[p, x]; ly = lab[p, y]; lz = (deg[p] == 3) ? lab[p, z] : ""
    if (deg[p] == 2) {
      kind = "L"; ok = legal("L", lx, ly, "") || legal("L", ly, lx, "")
    } else {
      cxy = cross(p, x, y); cyz = cross(p, y, z); czx = cross(p, z, x)
      stem = ""
      if (cxy == 0 && dot(p, x, y) < 0) { stem = z; o1 = lx; o2 = ly; m = lz }
      else if (cyz == 0 && dot(p, y, z) < 0) { stem = x; o1 = ly; o2 = lz; m = lx }
      else if (czx == 0 && dot(p, z, x) < 0) { stem = y; o1 = lz; o2 = lx; m = ly }
      if (stem != "") kind = "tee"
      else if ((cxy > 0) == (cyz > 0) && (cyz > 0) == (czx > 0)) kind = "fork"
      else {
        kind = "arrow"
        if ((cyz > 0) == (czx > 0)) { o1 = lx; o2 = ly; m = lz }
        else if ((cxy > 0) == (czx > 0)) { o1 = ly; o2 = lz; m = lx }
        else { o1 = lz; o2 = lx; m = ly }
      }
      if (kind == "fork")
        ok = legal(kind, lx, ly, lz) || legal(kind, lx, lz, ly) || legal(kind, ly, lx, lz) ||
             legal(kind, ly, lz, lx) || legal(kind, lz, lx, ly) || legal(kind, lz, ly, lx)
      else ok = legal(kind, o1, m, o2) || legal(kind, o2, m, o1)
    }
    if (!ok) fault(kind " junction at " p " labelled " lx " " ly " " lz)
  }
  if (faults) exit 1
  print "ok"
}
