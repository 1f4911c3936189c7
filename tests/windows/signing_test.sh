#!/bin/sh
# signing_test.sh SOURCE-ROOT STAGE VERSION
#
# A signature that fails ships nothing. With a certificate made here for the
# run (thrown away with it) and a list of roots that does not hold it, so
# that every signature fails to verify:
#   - scripts/sign-windows leaves the file it was given as it was, with no
#     signed copy beside it, and exits 1;
#   - scripts/build-windows --package-only (the installer, the zips and
#     SHA256SUMS from the staged tree STAGE, copied) exits non-zero and
#     leaves no release file (an earlier run's included), no SHA256SUMS and
#     no temporary file.
# With the right roots: sign-windows signs in place, and build-windows makes
# the release files under their names, the installer signed and verifying,
# and SHA256SUMS listing them.
set -u
root=$1
stage=$2
version=$3
for tool in openssl osslsigncode makensis zip; do
  command -v $tool >/dev/null || { echo "FAILED: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
check() {
  if [ -z "$2" ]; then
    passed=$((passed + 1)); echo "ok   $1"
  else
    failed=$((failed + 1)); echo "FAIL $1$2"
  fi
}
for who in signer other; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ADDP Tools test $who" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$tmp/$who-key.pem" -out "$tmp/$who-cert.pem" 2>/dev/null ||
    { echo "FAILED: openssl could not make a certificate" >&2; exit 1; }
done
export ADDP_SIGN_CERT="$tmp/signer-cert.pem" ADDP_SIGN_KEY="$tmp/signer-key.pem"
base=addp-tools-$version-x86_64
dist="$tmp/dist"

# sign-windows on one program.
cp "$stage/bin/addp.exe" "$tmp/addp.exe"
cp "$tmp/addp.exe" "$tmp/unsigned.exe"
why=""
ADDP_SIGN_CAFILE="$tmp/other-cert.pem" "$root/scripts/sign-windows" "$tmp/addp.exe" >"$tmp/out" 2>&1 &&
  why="$why; exit status 0"
cmp -s "$tmp/addp.exe" "$tmp/unsigned.exe" || why="$why; the file was changed"
[ -z "$(find "$tmp" -maxdepth 1 -name 'addp.exe.*')" ] || why="$why; left $(cd "$tmp" && ls addp.exe.*)"
check "sign-windows: a signature that does not verify leaves the file unsigned" "$why"
why=""
ADDP_SIGN_CAFILE="$tmp/signer-cert.pem" "$root/scripts/sign-windows" "$tmp/addp.exe" >"$tmp/out" 2>&1 ||
  why="$why; exit status $?: $(cat "$tmp/out")"
! cmp -s "$tmp/addp.exe" "$tmp/unsigned.exe" || why="$why; the file is not signed"
osslsigncode verify -CAfile "$tmp/signer-cert.pem" -in "$tmp/addp.exe" 2>&1 | grep -q '^Signature verification: ok' ||
  why="$why; the signature does not verify"
check "sign-windows: a signature that verifies replaces the file" "$why"

# build-windows --package-only over a copy of the stage, with an earlier
# run's release files and checksums in the folder.
mkdir -p "$dist"
cp -a "$stage" "$dist/x86_64"
for f in "$base-setup.exe" "$base.zip" "$base-debug.zip" SHA256SUMS; do echo "an earlier run" >"$dist/$f"; done
why=""
ADDP_SIGN_CAFILE="$tmp/other-cert.pem" "$root/scripts/build-windows" --arch x86_64 --package-only --dist "$dist" \
  >"$tmp/out" 2>&1 && why="$why; exit status 0"
left=$(cd "$dist" && ls -A | grep -v '^x86_64$' | tr '\n' ' ')
[ -z "$left" ] || why="$why; left: $left"
check "build-windows: a failed signature leaves no release file, checksums or temporary file" "$why"
[ -z "$why" ] || tail -n 20 "$tmp/out"

why=""
ADDP_SIGN_CAFILE="$tmp/signer-cert.pem" "$root/scripts/build-windows" --arch x86_64 --package-only --dist "$dist" \
  >"$tmp/out" 2>&1 || why="$why; exit status $?"
left=$(cd "$dist" && ls -A | grep -v '^x86_64$' | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "SHA256SUMS $base-debug.zip $base-setup.exe $base.zip " ] || why="$why; the folder holds: $left"
osslsigncode verify -CAfile "$tmp/signer-cert.pem" -in "$dist/$base-setup.exe" 2>&1 |
  grep -q '^Signature verification: ok' || why="$why; the installer's signature does not verify"
(cd "$dist" && sha256sum -c --quiet SHA256SUMS) >/dev/null 2>&1 || why="$why; SHA256SUMS does not match"
[ "$(wc -l <"$dist/SHA256SUMS")" -eq 3 ] || why="$why; SHA256SUMS: $(cat "$dist/SHA256SUMS")"
check "build-windows: signed and verified, the release files under their names, SHA256SUMS" "$why"
[ -z "$why" ] || tail -n 20 "$tmp/out"

echo "signing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
