#!/usr/bin/env bash
# Takes a core of vantrel-cli as it exits (gdb stops it at exit_group, after
# every destructor ran) and searches it for the key texts. A pass phrase read
# from a file must be gone; one given on the command line may remain only in
# the argument vector, and so may --key-hex text.
#   secrets_in_core.sh CLI GDB WORKDIR
set -uo pipefail
cli=$1 gdb=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
phrase="core probe pass phrase 5e1d07c9"
key_hex="5E1D07C9A3B4C5D6E7F8091A2B3C4D5E"
printf '%s\n' "$phrase" > key.txt
for _ in $(seq 3000); do printf 'core probe data line\n'; done > data.bin

failures=0
# check NAME SECRET EXPECTED_COPIES ARGS...
check() {
  local name=$1 secret=$2 expected=$3
  shift 3
  "$gdb" -nx -batch -q -ex "catch syscall exit_group" -ex run -ex "gcore $name.core" -ex kill \
    --args "$cli" "$@" > "$name.gdb.log" 2>&1
  if [ ! -s "$name.core" ]; then
    echo "FAILED: $name: no core taken"
    cat "$name.gdb.log"
    failures=$((failures + 1))
    return
  fi
  local copies
  copies=$(grep -a -o -F -e "$secret" "$name.core" | wc -l)
  if [ "$copies" -ne "$expected" ]; then
    echo "FAILED: $name: $copies copies of the key text in the core, expected $expected"
    failures=$((failures + 1))
  else
    echo "ok: $name ($copies)"
  fi
  rm -f "$name.core"
}

check phrase_from_file_to_file "$phrase" 0 encrypt -c Blowfish -k @key.txt -m cbc -f copy data.bin -o data.enc
check phrase_from_file_text "$phrase" 0 encrypt -c Blowfish -k @key.txt --text "some text"
check phrase_from_file_decrypt "$phrase" 0 decrypt -c Blowfish -k @key.txt -m cbc -f copy data.enc -o data.dec
check phrase_on_command_line "$phrase" 1 encrypt -c Blowfish -k "$phrase" -m cbc data.bin -o data.enc2
check key_hex_on_command_line "$key_hex" 1 encrypt -c Blowfish --key-hex "$key_hex" -m cbc data.bin \
  -o data.enc3

# Sealed files: the pass phrase from a file, and an identity from its file.
check seal_phrase_from_file "$phrase" 0 seal -k @key.txt --work-factor 10 data.bin -o data.age
check unseal_phrase_from_file "$phrase" 0 unseal -k @key.txt data.age -o data.opened
"$cli" keygen -o identity.txt 2>/dev/null
identity=$(grep -v '^#' identity.txt)
"$cli" seal -R <("$cli" keygen -y identity.txt) data.bin -o data.age2
check unseal_identity_from_file "$identity" 0 unseal -i identity.txt data.age2 -o data.opened2
[ "$failures" -eq 0 ]
