#!/usr/bin/env bash
# valgrind memcheck over vantrel-cli's digest, encrypt, decrypt and selftest,
# on their main roads and on refused input: no memory error, and every block
# freed by the time the program exits.
#   memcheck.sh CLI VALGRIND WORKDIR
set -uo pipefail
cli=$1 valgrind=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
for _ in $(seq 600); do printf 'memcheck data line\n'; done > data.bin
printf 'memcheck pass phrase\n' > key.txt

failures=0
# check NAME EXPECTED_EXIT ARGS...
check() {
  local name=$1 expected=$2
  shift 2
  "$valgrind" --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --log-file="$name.log" "$cli" "$@" > "$name.out" 2> "$name.err"
  local status=$?
  if [ "$status" -ne "$expected" ] || ! grep -q "ERROR SUMMARY: 0 errors" "$name.log" ||
     ! grep -q "in use at exit: 0 bytes in 0 blocks" "$name.log"; then
    echo "FAILED: $name (exit $status, expected $expected)"
    cat "$name.log" "$name.err"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

check digest_file 0 digest data.bin
check digest_text 0 digest -a SHA1 -f base64 --text abc
check digest_mac 0 digest -p "mac password" data.bin
check encrypt_text 0 encrypt -c Blowfish -k TopAsh --text "Hello, World! 123"
check decrypt_text 0 decrypt -c Blowfish -k TopAsh --text Vy6mHuVvehMDQQFhwgVv7yo=
check encrypt_file 0 encrypt -c Blowfish -k @key.txt -m cbc -f copy data.bin -o data.enc
check decrypt_file 0 decrypt -c Blowfish -k @key.txt -m cbc -f copy data.enc -o data.dec
check encrypt_key_hex 0 encrypt -c Blowfish --key-hex 0123456789ABCDEF --iv-hex FEDCBA9876543210 \
  -m cbc -f hex --hex "00 11 22 33 44 55 66 77"
check decrypt_refused 3 decrypt -c Blowfish -k TopAsh -f uu --text "~~~~"
check encrypt_missing_file 3 encrypt -c Blowfish -k TopAsh nosuch.bin -o out.bin
check selftest 0 selftest

if [ "$(cat decrypt_text.out)" != "Hello, World! 123" ] || ! cmp -s data.bin data.dec; then
  echo "FAILED: the deciphered text or file differs from the original"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
