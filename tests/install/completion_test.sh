#!/bin/bash
# Bash completion for addp: what it offers after each command line, and that
# it offers every command of addp --help and nothing else.
# usage: completion_test.sh COMPLETION-FILE ADDP
set -u
source "$1"
addp=$2
fails=0

# complete LINE: the words offered for the last word of LINE.
complete_line() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _addp
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# command line | expected offers (sorted, space separated)
while IFS='|' read -r line expected; do
  got=$(complete_line "$line")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line' offers '$got', expected '$expected'"; fails=$((fails + 1))
  fi
done <<'TABLE'
addp |--help --version apply dhcp discover info interfaces reboot set-network watch
addp --v|--version
addp d|dhcp discover
addp apply --d|--dry-run
addp apply --jobs |
addp interfaces -|--help --json
addp s|set-network
addp discover |--csv --help --idle-ms= --json --mac= --problems --product= --subnet= --timeout-ms=
addp discover --j|--json
addp discover --timeout-ms |
addp discover --subnet |
addp w|watch
addp watch --i|--interval=
addp watch --interval |
addp watch --p|--problems --product=
addp discover -t |
addp discover --idle-ms 500 --t|--timeout-ms=
addp info 02:4F:4B:00:00:01 -|--help --json
addp info |
addp reboot |
addp reboot -|--help --password-stdin
addp dhcp 02:4F:4B:00:00:01 --p|--password-stdin
addp set-network 02:4F:4B:00:00:01 |
addp set-network -|--allow-conflict --help --password-stdin
addp apply --a|--allow-conflict=
addp nonsense |
TABLE

# The commands, as addp --help names them in its usage lines.
commands=$("$addp" --help | sed -n 's/^\(usage:\)\{0,1\} *addp \([a-z-][a-z-]*\).*/\2/p')
[ -n "$commands" ] || { echo "FAIL: addp --help names no command"; fails=$((fails + 1)); }

# Every command that --help names is offered as the first word.
offered=$(complete_line "addp ")
for cmd in $commands; do
  [[ " $offered " == *" $cmd "* ]] || { echo "FAIL: --help names '$cmd', completion does not offer it"; fails=$((fails + 1)); }
done

# Every long option of a command's own help is offered after that command.
for cmd in $commands; do
  offered=$(complete_line "addp $cmd -")
  for option in $("$addp" "$cmd" --help | head -n 1 | grep -o -- '--[a-z-]*'); do
    [[ " $offered " == *" $option"[=\ ]* || " $offered " == *" $option " ]] ||
      { echo "FAIL: addp $cmd --help names '$option', completion does not offer it"; fails=$((fails + 1)); }
  done
done

[ "$fails" -eq 0 ] || exit 1
echo "completion_test: all checks passed"
