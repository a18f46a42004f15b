#!/bin/sh
# Writes a program's manual page from its own --help and --version, compressed as Debian wants it:
#   make_man.sh PROGRAM HELP_OPTION "WHAT IT DOES" OUTPUT.1.gz
set -eu
program="$1" help="$2" name="$3" out="$4"
mkdir -p "$(dirname "$out")"
help2man --no-info --no-discard-stderr --help-option="$help" --version-option=--version \
    --name="$name" --section=1 "$program" | gzip -9n >"$out.part"
mv "$out.part" "$out"
