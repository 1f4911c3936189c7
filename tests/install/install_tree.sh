#!/bin/sh
# cmake --install into a fresh prefix, then what a developer and a desktop
# find there: the manuals, completion, AppStream metadata, desktop entries,
# and a library that the example program builds against with pkg-config and
# with find_package(addp), and runs with (one simulated device).
# usage: install_tree.sh BUILD-DIR SOURCE-DIR C-COMPILER ADDP-DEVSIM
set -u
build=$1 source=$2 cc=$3 devsim=$4
fails=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }
libdir=$(cd "$prefix" && ls -d lib*/pkgconfig lib/*/pkgconfig 2>/dev/null | head -n 1 | sed 's#/pkgconfig$##')
[ -n "$libdir" ] || { echo "FAIL: no pkgconfig directory installed"; find "$prefix" -type f; exit 1; }

for f in bin/addp bin/addp-devsim include/addp.h "$libdir/libaddp.so" "$libdir/libaddp.so.1" \
         "$libdir/cmake/addp/addpConfig.cmake" "$libdir/cmake/addp/addpConfigVersion.cmake" \
         share/man/man1/addp.1 share/man/man1/addp-devsim.1 share/bash-completion/completions/addp \
         etc/addp-tools/addp.conf; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
if [ -e "$prefix/bin/Scoutra" ]; then
  for f in share/man/man1/Scoutra.1 share/man/man1/Setupra.1 share/applications/scoutra.desktop \
           share/applications/setupra.desktop share/icons/hicolor/48x48/apps/scoutra.png \
           share/icons/hicolor/48x48/apps/setupra.png; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
  done
  # The string tables are the programs' own, built in; not installed.
  for d in share/scoutra share/setupra; do
    [ ! -e "$prefix/$d" ] || fail "$d is installed"
  done
  [ "$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null | wc -l)" -eq 2 ] || fail "not two AppStream files"
fi

# pkg-config names the prefix the files went to.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --variable=prefix addp)" = "$prefix" ] || fail "addp.pc has prefix $(pkg-config --variable=prefix addp)"
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror "$source/examples/addp-search/addp-search.c" $(pkg-config --cflags --libs addp) \
  -o "$tmp/search-pc" 2>"$tmp/cc.log" || { cat "$tmp/cc.log"; fail "the example does not build with pkg-config"; }

CC=$cc cmake -S "$source/examples/addp-search" -B "$tmp/example" -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/cmake.log" 2>&1 &&
  cmake --build "$tmp/example" >>"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log"; fail "the example does not build with find_package(addp)"; }

"$devsim" --generate 1 >/dev/null 2>&1 &
sim=$!
sleep 0.5
for program in "$tmp/search-pc" "$tmp/example/addp-search"; do
  [ -x "$program" ] || continue
  out=$(LD_LIBRARY_PATH="$prefix/$libdir" "$program" 1 2>&1)
  echo "$out" | grep -qx "1 device found" || fail "$(basename "$program") found: $out"
done
# The CMake build runs without LD_LIBRARY_PATH too: it records where the library is.
[ -x "$tmp/example/addp-search" ] && { "$tmp/example/addp-search" 1 >/dev/null 2>&1 || fail "the CMake build does not run by itself"; }
kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null

[ "$fails" -eq 0 ] || exit 1
echo "install_tree: all checks passed"
