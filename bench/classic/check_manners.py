"""Checks a Miss Manners seating: every guest seated once in seats 1..N,
neighbours of opposite sex sharing a hobby."""
import re
import sys

facts, output, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
sex, hobbies = {}, {}
for m in re.finditer(r"\(guest \(name (\S+)\) \(sex (\S+)\) \(hobby (\S+)\)", open(facts).read()):
    sex[m.group(1)] = m.group(2)
    hobbies.setdefault(m.group(1), set()).add(m.group(3))
seats = {}
for line in open(output):
    parts = line.split()
    if len(parts) == 3 and parts[0] == "seat":
        seats[int(parts[1])] = parts[2]
row = [seats.get(i) for i in range(1, n + 1)]
ok = (len(seats) == n and None not in row and len(set(row)) == n
      and all(sex[a] != sex[b] and hobbies[a] & hobbies[b] for a, b in zip(row, row[1:])))
sys.exit(0 if ok else 1)
