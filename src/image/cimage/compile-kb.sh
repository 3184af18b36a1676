#!/usr/bin/env bash
# Compiles the C source that (constructs-to-c BASE ID) wrote in the current
# folder into a program that starts with that knowledge base.
#   compile-kb.sh [-i ID] [-o PROGRAM] [-l ENGINE_LIBRARY] [-f EXTRA_FLAGS] BASE
# ID is the image identifier given to constructs-to-c (default 1); PROGRAM
# defaults to BASE; the engine library defaults to the release build's.
# CC (default cc) compiles the generated files as C11. The generated arrays
# name the fields of each record that a knowledge base sets and leave the
# engine's own later fields to C's zero fill, so -Wno-missing-field-initializers
# follows the extra flags: -Wextra does not warn about them, while every other
# warning the user asks for stays.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
id=1
program=
library="$src/../build/release/libvorla_engine.a"
extra=
while getopts "i:o:l:f:" option; do
  case $option in
    i) id=$OPTARG ;;
    o) program=$OPTARG ;;
    l) library=$OPTARG ;;
    f) extra=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ]; then
  echo "usage: compile-kb.sh [-i ID] [-o PROGRAM] [-l ENGINE_LIBRARY] [-f EXTRA_FLAGS] BASE" >&2
  exit 2
fi
base=$1
program=${program:-$base}
cc=${CC:-cc}
includes=()
for dir in kernel rules fuzzy procedural objects image frontend; do includes+=(-I "$src/$dir"); done
objects=()
for file in "$base".c "$base"[0-9]*_[0-9]*.c; do
  object=${file%.c}.o
  # shellcheck disable=SC2086
  $cc -std=c11 $extra -Wno-missing-field-initializers "${includes[@]}" -c "$file" -o "$object"
  objects+=("$object")
done
# shellcheck disable=SC2086
$cc -std=c11 $extra -Wno-missing-field-initializers "${includes[@]}" -DVORLA_IMAGE_ID="$id" -c "$here/kbmain.c" -o "$base-main.o"
# shellcheck disable=SC2086
$cc $extra -o "$program" "${objects[@]}" "$base-main.o" "$library" -lstdc++ -lm
