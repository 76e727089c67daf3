#!/bin/sh
# Reproduces vantrel-cli ciphertexts with openssl enc, by the command lines
# that docs/cli.md gives: a raw key and vector, and a pass-phrase key with
# the default vector, both Blowfish in cbc mode on whole blocks.
# Usage: openssl_equivalence.sh VANTREL_CLI OPENSSL WORK_FOLDER
# Exit status 77 (skipped) when openssl offers no Blowfish.
set -eu
cli=$1
openssl=$2
work=$3
mkdir -p "$work"
cd "$work"
bf() { "$openssl" enc -provider legacy -provider default "$@"; }

printf 'Forty-eight bytes of plain text, six blocks!!!!\n' > plain.txt
if ! bf -bf-ecb -K 00 -nopad < /dev/null > /dev/null 2>&1; then
  echo "openssl has no Blowfish here"
  exit 77
fi

# A raw key and vector.
key=0123456789ABCDEFF0E1D2C3B4A59687
iv=FEDCBA9876543210
"$cli" encrypt -c Blowfish -m cbc -f copy --key-hex $key --iv-hex $iv plain.txt -o ours-raw.bin
bf -bf-cbc -K $key -iv $iv -nopad -in plain.txt -out theirs-raw.bin
cmp ours-raw.bin theirs-raw.bin

# A pass phrase: the key is the MD5 digest of the pass phrase, the default
# vector the all-255 block enciphered with that key.
key=$(printf %s 'TopAsh' | md5sum | cut -c1-32)
iv=$(printf '\377\377\377\377\377\377\377\377' | bf -bf-ecb -K "$key" -nopad | od -An -tx1 | tr -d ' \n')
"$cli" encrypt -c Blowfish -m cbc -f copy -k TopAsh plain.txt -o ours-phrase.bin
bf -bf-cbc -K "$key" -iv "$iv" -nopad -in plain.txt -out theirs-phrase.bin
cmp ours-phrase.bin theirs-phrase.bin
echo "openssl enc reproduces both ciphertexts"
