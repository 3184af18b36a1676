#!/usr/bin/env bash
# Compiles a knowledge base into a program and checks that the program
# starts with it: the shell loads kb.vrl and writes its C source (arrays cut
# at 40 elements), the system C compiler builds the program against the
# engine library, and the program's transcript of commands.bat must equal
# the shell's after the same load. The generated source must compile with
# -Wall -Wextra -Werror through compile-kb.sh. The compiled constructs must also stay
# fixed (fixed.bat, transcript fixed.out).
#   compiled_kb.sh SHELL ENGINE_LIBRARY [EXTRA_FLAGS]
set -u
shell=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
library=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
extra=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
compile="$here/../../src/image/cimage/compile-kb.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/kb.vrl" "$here/commands.bat" "$here/fixed.bat" "$here/fixed.out" "$work/"
cd "$work"

printf '(load* "kb.vrl")\n(set-dynamic-constraint-checking TRUE)\n(constructs-to-c kb 3 40)\n' |
  "$shell" > generate.out 2>&1
if [ ! -f kb.c ] || grep -q '\[' generate.out; then
  echo "generation failed:"; cat generate.out; exit 1
fi
if ! "$compile" -i 3 -o kbprog -l "$library" -f "-Wall -Wextra -Werror $extra" kb \
    > compile.out 2>&1; then
  echo "the generated source did not compile:"; head -40 compile.out; exit 1
fi

{ echo '(load* "kb.vrl")'; echo '(set-current-module MAIN)'; cat commands.bat; } | "$shell" > expected.raw 2>&1
# The compiled program starts in its first module: drop the lines of the
# load and of the change back to MAIN.
sed -e '2{/^VORLA> TRUE$/d}' -e '3{/^VORLA> [A-Z]*$/d}' expected.raw > expected.out
./kbprog < commands.bat > actual.out 2>&1
if ! cmp -s expected.out actual.out; then
  echo "the compiled program's transcript differs from the interpreter's:"
  diff expected.out actual.out | head -40
  exit 1
fi
# The compiled constructs are fixed: they can be neither deleted nor
# redefined, and clear refuses; constructs typed later come and go.
./kbprog < fixed.bat > fixed.actual 2>&1
if ! cmp -s fixed.out fixed.actual; then
  echo "the compiled constructs are not kept fixed:"
  diff fixed.out fixed.actual | head -40
  exit 1
fi
echo "2 passed, 0 failed"
