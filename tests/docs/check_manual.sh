#!/bin/sh
# The manual page as man shows it in an 80-column terminal (a line length of 78): groff must have
# no warning, such as a table wider than the line or a request it does not know.
warnings=$(groff -t -man -Tutf8 -ww -z -rLL=78n "$1" 2>&1)
[ -z "$warnings" ] || { printf '%s\n' "$warnings"; exit 1; }
