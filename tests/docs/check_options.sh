#!/bin/sh
# Every option of a program's table (the entries of its options.cpp), and the -h, --help and
# --version every program has, is in the program's --help and in its manual page.
#   check_options.sh PROGRAM OPTIONS.CPP MANUAL.6
set -eu
program=$1 table=$2 manual=$3
help=$("$program" --help)
# The manual as words: roff's \- is a dash, and font changes go.
words=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$manual")
names=$(sed -n 's/^ *{"\(--*[a-z0-9][a-z0-9-]*\)",.*/\1/p' "$table")
[ -n "$names" ] || { echo "no options found in $table" >&2; exit 1; }
missing=0
for name in $names -h --help --version; do
  if ! printf '%s\n' "$help" | grep -Eq -- "(^|[ ,])$name([ ,=]|\$)"; then
    echo "$name is missing from $program --help"
    missing=1
  fi
  if ! printf '%s\n' "$words" | grep -Eq -- "(^|[ \"(,])$name([ \",)=]|\$)"; then
    echo "$name is missing from $manual"
    missing=1
  fi
done
exit $missing
