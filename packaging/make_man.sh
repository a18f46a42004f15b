#!/bin/sh
# Writes a program's manual page from its own --help and --version, compressed as Debian wants it:
#   make_man.sh PROGRAM "WHAT IT DOES" OUTPUT.1.gz
# A program whose help lists commands gets a COMMANDS section with each command's own --help.
set -eu
program="$1" name="$2" out="$3"
mkdir -p "$(dirname "$out")"
include="$out.include"
# The page's NAME line, from the include file: help2man refuses an empty one.
echo "[NAME]" >"$include"
echo "$(basename "$program") \- $name" >>"$include"
commands=$("$program" --help | awk '
    /^Commands:/ { listing = 1; next }
    listing && /^[^ ]/ { listing = 0 }
    listing && /^  [^ ]/ { sub(/^  /, ""); sub(/   .*/, ""); print }')
if [ -n "$commands" ]; then
    echo "[COMMANDS]" >>"$include"
    echo "$commands" | while IFS= read -r command; do
        printf '.SS "%s"\n.nf\n' "$command" >>"$include"
        # shellcheck disable=SC2086 # a command of two words is two arguments
        "$program" $command --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" >>"$include"
        printf '.fi\n' >>"$include"
    done
fi
help2man --no-info --no-discard-stderr --version-option=--version --include="$include" \
    --section=1 --output="$out.page" "$program"
gzip -9n <"$out.page" >"$out.part"
rm -f "$out.page"
rm -f "$include"
mv "$out.part" "$out"
