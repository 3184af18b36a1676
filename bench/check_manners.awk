# Checks a Miss Manners answer against its input facts, without trusting the
# program: every guest of the file sits on exactly one of the seats 1..N, each
# two neighbours are of opposite sex and share a hobby, and the search made
# N-1 extensions. Usage: awk -f check_manners.awk FACTS.fct OUTPUT
# Prints "ok" or the first faults found, and exits 1 on a fault.

function slot(line, name,   s) {
  s = line
  if (!sub(".*\\(" name " ", "", s)) return ""
  sub("\\).*", "", s)
  return s
}
function fault(msg) { if (faults++ < 10) print msg }

FNR == NR {
  if ($0 ~ /^\(guest /) {
    g = slot($0, "name"); sx = slot($0, "sex"); h = slot($0, "hobby")
    if (!(g in sex)) guests++
    sex[g] = sx; hobby[g, h] = 1
  } else if ($0 ~ /^\(lastSeat /) last = slot($0, "seat") + 0
  next
}
$1 == "seat" && NF == 3 {
  s = $2 + 0; g = $3
  if (s < 1 || s > last) fault("seat " $2 " out of range")
  else if (s in at) fault("seat " s " taken twice")
  if (!(g in sex)) fault("unknown guest " g)
  else if (g in seated) fault("guest " g " seated twice")
  at[s] = g; seated[g] = 1
  next
}
$1 == "extensions" && NF == 2 { ext = $2; next }
END {
  if (last < 1) fault("no lastSeat in the input")
  if (guests != last) fault(guests " guests for " last " seats")
  for (s = 1; s <= last; s++) if (!(s in at)) fault("seat " s " empty")
  for (s = 1; s < last; s++) {
    if (!(s in at) || !((s + 1) in at)) continue
    a = at[s]; b = at[s + 1]
    if (!(a in sex) || !(b in sex)) continue
    if (sex[a] == sex[b]) fault("seats " s " and " s + 1 ": same sex")
    common = 0
    for (k in hobby) { split(k, p, SUBSEP); if (p[1] == a && ((b, p[2]) in hobby)) common = 1 }
    if (!common) fault("seats " s " and " s + 1 ": no common hobby")
  }
  if (ext == "") fault("no extension count printed")
  else if (ext + 0 != last - 1) fault(ext " extensions, not " last - 1)
  if (faults) exit 1
  print "ok"
}
