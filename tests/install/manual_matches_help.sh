#!/bin/sh
# A program's --help and its manual say the same: the same commands, the
# same options, the same environment variables and (addp) the same exit
# statuses. The manual is read as roff source, so no man program is needed.
# usage: manual_matches_help.sh PROGRAM MANUAL
set -u
program=$1 manual=$2
fails=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$program" --help >"$tmp/help" 2>&1 || { echo "FAIL: $program --help exited non-zero"; exit 1; }
# roff to plain words: \- is a hyphen, font changes go.
sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\e/\\/g' "$manual" >"$tmp/man"
name=$(basename "$program")

# compare WHAT HELP-LIST MAN-LIST: both sorted sets must be equal.
compare() {
  what=$1
  sort -u "$2" >"$2.s"; sort -u "$3" >"$3.s"
  if ! cmp -s "$2.s" "$3.s"; then
    echo "FAIL: $name: $what differ (< --help, > manual):"
    diff "$2.s" "$3.s" | grep '^[<>]'
    fails=$((fails + 1))
  elif [ ! -s "$2.s" ]; then
    echo "FAIL: $name: no $what found"; fails=$((fails + 1))
  fi
}

grep -oE -- '--[a-z][a-z-]*' "$tmp/help" >"$tmp/help.opts"
# NO DEVICES FOUND gives other programs' commands (firewall-cmd --permanent).
sed '/^\.SH NO DEVICES FOUND/,/^\.SH /d' "$tmp/man" | grep -oE -- '--[a-z][a-z-]*' >"$tmp/man.opts"
compare "options" "$tmp/help.opts" "$tmp/man.opts"

grep -oE 'ADDP_[A-Z_]+' "$tmp/help" | sed 's/_$//' >"$tmp/help.env"
sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$tmp/man" | grep -oE 'ADDP_[A-Z_]+' >"$tmp/man.env"
if [ -s "$tmp/help.env" ] || [ -s "$tmp/man.env" ]; then
  compare "environment variables" "$tmp/help.env" "$tmp/man.env"
fi

if grep -q "^usage: $name [a-z]" "$tmp/help"; then
  # Commands: "usage: addp CMD" and the lines under it; ".B addp CMD" in the
  # manual's synopsis.
  sed -n "s/^\(usage:\)\{0,1\} *$name \([a-z][a-z-]*\).*/\2/p" "$tmp/help" >"$tmp/help.cmds"
  sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$tmp/man" | sed -n "s/^\.B $name \([a-z][a-z-]*\).*/\1/p" >"$tmp/man.cmds"
  compare "commands" "$tmp/help.cmds" "$tmp/man.cmds"
fi

if grep -q "^exit status:" "$tmp/help"; then
  sed -n '/^exit status:/,$p' "$tmp/help" | grep -oE '(^exit status: |, )[0-9]+ ' | grep -oE '[0-9]+' >"$tmp/help.exit"
  sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$tmp/man" | sed -n 's/^\.B \([0-9][0-9]*\)$/\1/p' >"$tmp/man.exit"
  compare "exit statuses" "$tmp/help.exit" "$tmp/man.exit"
fi

[ "$fails" -eq 0 ] || exit 1
echo "manual_matches_help: $name agrees with $(basename "$manual")"
