#!/bin/bash
# carry_password_test.sh CARRY-PASSWORD SHIPPED-ADDP-CONF
#
# debian/carry-password on a table of old string tables, each case in a
# root of its own: what addp.conf says afterwards, that its owner and mode
# stay, and that no password reaches the output. The whole upgrade, with
# the real 1.0.0 packages, is in scripts/check-debs.
set -u
carry=$1
shipped=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shipped_md5=$(md5sum <"$shipped" | cut -c1-32)
passed=0
failed=0

# table FILE LANGUAGE-1033-TEXT LANGUAGE-1045-TEXT ID: a string table as the
# 1.0.0 packages shipped it, with the password texts as given (rc syntax,
# without the quotes); "-" leaves that language's text out.
table() {
  local file=$1 en=$2 pl=$3 id=$4
  mkdir -p "$(dirname "$file")"
  {
    printf '// a string table of 1.0.0\n'
    if [ "$en" != - ]; then
      printf 'LANGUAGE 1033\nSTRINGTABLE\nBEGIN\n    %s "Searching..."\n    %s "%s"\n    /* */ 10090 "x"\nEND\n' \
        $((id + 1)) "$id" "$en"
    fi
    if [ "$pl" != - ]; then
      printf 'LANGUAGE LANG_POLISH, SUBLANG_DEFAULT\nSTRINGTABLE DISCARDABLE\n{\n    %s, L"Szukam..."\n    %s "%s"\n}\n' \
        $((id + 1)) "$id" "$pl"
    fi
  } >"$file"
  chmod 644 "$file"
}

# run NAME EXPECTED SETUP...: SETUP (shell code, in the case's root $r)
# makes the old files; then carry-password runs, and addp.conf must say
# "default-password = EXPECTED" (EXPECTED "=": addp.conf as it was).
run() {
  local name=$1 expected=$2 setup=$3
  local r="$tmp/$name"
  mkdir -p "$r/etc/addp-tools"
  cp "$shipped" "$r/etc/addp-tools/addp.conf"
  chmod 640 "$r/etc/addp-tools/addp.conf"
  (cd "$r" && r=$r && eval "$setup")
  local before
  before=$(md5sum <"$r/etc/addp-tools/addp.conf")
  local out
  out=$("$carry" --root "$r" --shipped-md5 "$shipped_md5" 2>&1)
  local status=$? ok=1 why=""
  [ "$status" -eq 0 ] || { ok=0; why="exit status $status"; }
  if [ "$expected" = "=" ]; then
    [ "$(md5sum <"$r/etc/addp-tools/addp.conf")" = "$before" ] || { ok=0; why="$why; addp.conf changed"; }
  else
    local got
    got=$(grep '^default-password' "$r/etc/addp-tools/addp.conf")
    [ "$got" = "default-password = $expected" ] || { ok=0; why="$why; got: $got"; }
    [ "$(grep -c '^default-password' "$r/etc/addp-tools/addp.conf")" -eq 1 ] || { ok=0; why="$why; not one line"; }
    # Everything but the password line and its note is as shipped.
    diff <(grep -v -e '^default-password' -e '^# Carried over' "$shipped") \
         <(grep -v -e '^default-password' -e '^# Carried over' "$r/etc/addp-tools/addp.conf") >/dev/null ||
      { ok=0; why="$why; other lines changed"; }
    [ -z "$expected" ] || ! grep -qF -- "$expected" <<<"$out" || { ok=0; why="$why; the password was printed"; }
  fi
  [ "$(stat -c %a "$r/etc/addp-tools/addp.conf")" = 640 ] || { ok=0; why="$why; mode $(stat -c %a "$r/etc/addp-tools/addp.conf")"; }
  [ -z "$(find "$r/etc/addp-tools" -name '.addp.conf*')" ] || { ok=0; why="$why; a temporary file is left"; }
  if [ "$ok" -eq 1 ]; then
    passed=$((passed + 1)); echo "ok   $name"
  else
    failed=$((failed + 1)); echo "FAIL $name:$why"; sed 's/^/     /' <<<"$out"
  fi
}

S=etc/scoutra/strings.rc
W=etc/setupra/strings.rc
# Password texts as the tables spell them.
quotes='a""b\"c\\d'      # a"b"c\d
newline='a\nb'
unknown_escape='a\qb'
not_utf8=$'\xff\xfe'
long=$(printf 'x%.0s' $(seq 256))
# name                          expected      old files (shell code, in the case's root $r)
run no-old-files                =             ':'
run both-factory                =             'table $S mxqe mxqe 10033; table $W mxqe mxqe 45'
run scoutra-edited              'Site-7'      'table $S Site-7 Site-7 10033; table $W mxqe mxqe 45'
run setupra-edited-as-backup    'Site-7'      'table $W.dpkg-backup Site-7 Site-7 45'
run setupra-edited-as-bak       'Site-7'      'table $W.dpkg-bak Site-7 Site-7 45'
run one-language-edited         'Site-7'      'table $S mxqe Site-7 10033'
run both-programs-agree         'Site-7'      'table $S Site-7 mxqe 10033; table $W.dpkg-backup Site-7 Site-7 45'
run programs-disagree           =             'table $S Site-7 Site-7 10033; table $W Other-8 Other-8 45'
run languages-disagree          =             'table $S Site-7 Other-8 10033'
run escaped-quotes              'a"b"c\d'     'table $S "$quotes" mxqe 10033'
run polish-letters              'zażółć'      'table $S zażółć zażółć 10033'
run empty-offers-none           ''            'table $S "" "" 10033'
run inner-blank-and-hash        'a b#c=d'     'table $S "a b#c=d" mxqe 10033'
run newline-not-carried         =             'table $S "$newline" mxqe 10033'
run end-blank-not-carried       =             'table $S "abc " mxqe 10033'
run too-long-not-carried        =             'table $S "$long" mxqe 10033'
run not-utf8-not-carried        =             'table $S "$not_utf8" mxqe 10033'
run only-english-table          'Site-7'      'table $S Site-7 - 10033'
run other-text-edited-only      =             'table $S mxqe mxqe 10033; sed -i s/Searching/Sz/ $S'
run unknown-escape-unreadable   =             'table $S "$unknown_escape" mxqe 10033'
run unterminated-unreadable     =             'mkdir -p etc/scoutra; printf "LANGUAGE 1033\nSTRINGTABLE\nBEGIN\n 10033 \"abc\nEND\n" >$S'
run unreadable-beside-edit      'Site-7'      'table $W Site-7 Site-7 45; mkdir -p etc/scoutra; echo garbage >$S'
run symlink-not-followed        =             'table secret.rc Site-7 Site-7 10033; mkdir -p etc/scoutra; ln -s "$r/secret.rc" $S'
run conf-already-edited         =             'table $S Site-7 Site-7 10033; echo "# mine" >>etc/addp-tools/addp.conf'

# A second run after a carry-over changes nothing more (addp.conf is the
# administrator's now).
r="$tmp/scoutra-edited"
before=$(md5sum <"$r/etc/addp-tools/addp.conf")
table "$r/$W" Other-8 Other-8 45
"$carry" --root "$r" --shipped-md5 "$shipped_md5" >/dev/null 2>&1
if [ "$(md5sum <"$r/etc/addp-tools/addp.conf")" = "$before" ]; then
  passed=$((passed + 1)); echo "ok   a second run leaves a carried-over file alone"
else
  failed=$((failed + 1)); echo "FAIL a second run changed the carried-over file"
fi

# Who may read the new addp.conf: never more than could read the table the
# password came from (its mode, its group, the folder above it), nor more
# than could read the old addp.conf; when that cannot be kept, nothing is
# carried over and the administrator is told.
# mode_case NAME TABLE-MODE FOLDER-MODE TABLE-GROUP CONF-MODE CONF-OWNER EXPECTED
# TABLE-GROUP: "own" (the test's group) or "other" (group 4); CONF-OWNER:
# "-" (the test's user) or a user id; EXPECTED: the new file's mode and
# group ("640 other"), or "=" (not carried over, addp.conf as it was).
# Another group or owner needs root: those cases are skipped without it.
own_gid=$(id -g)
other_gid=4
mode_case() {
  local name=$1 tmode=$2 dmode=$3 tgroup=$4 cmode=$5 cowner=$6 expected=$7
  local r="$tmp/mode-$name" conf why="" out before
  conf="$r/etc/addp-tools/addp.conf"
  mkdir -p "$r/etc/addp-tools"
  cp "$shipped" "$conf"
  chmod "$cmode" "$conf"
  table "$r/$S" Site-7 Site-7 10033
  chmod "$tmode" "$r/$S"
  # Another owner or group needs root (of the machine: a user namespace's
  # root maps no other ids).
  if { [ "$cowner" != - ] && ! chown "$cowner" "$conf" 2>/dev/null; } ||
    { [ "$tgroup" = other ] && ! chgrp "$other_gid" "$r/$S" 2>/dev/null; }; then
    echo "skip $name: no other owner or group can be given here"
    return
  fi
  chmod "$dmode" "$r/etc/scoutra"
  before=$(md5sum <"$conf")
  out=$("$carry" --root "$r" --shipped-md5 "$shipped_md5" 2>&1) || why="$why; exit status $?"
  if [ "$expected" = "=" ]; then
    [ "$(md5sum <"$conf")" = "$before" ] || why="$why; addp.conf changed"
    grep -q "not carried over" <<<"$out" || why="$why; the administrator was not told: $out"
  else
    local want_mode=${expected% *} want_group=${expected#* }
    [ "$want_group" = own ] && want_group=$own_gid
    [ "$want_group" = other ] && want_group=$other_gid
    [ "$(grep '^default-password' "$conf")" = "default-password = Site-7" ] || why="$why; not carried over: $out"
    [ "$(stat -c '%a %g' "$conf")" = "$want_mode $want_group" ] ||
      why="$why; mode and group $(stat -c '%a %g' "$conf"), not $want_mode $want_group"
  fi
  [ -z "$(find "$r/etc/addp-tools" -name '.addp.conf*')" ] || why="$why; a temporary file is left"
  if [ -z "$why" ]; then
    passed=$((passed + 1)); echo "ok   $name"
  else
    failed=$((failed + 1)); echo "FAIL $name$why"
  fi
}
# name                   table folder group conf owner expected
mode_case world-readable  644   755    own   644  -     '644 own'
mode_case group-readable  640   755    own   644  -     '640 own'
mode_case other-group     640   755    other 644  -     '640 other'
mode_case owner-only      600   755    own   644  -     '600 own'
mode_case closed-folder   644   700    own   644  -     '600 own'
mode_case conf-private    644   755    own   600  -     '600 own'
mode_case conf-of-another 600   755    own   644  65534 '='

echo "carry-password: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
