#!/usr/bin/env bash
# check_completion.sh COMPLETION CLI: what the generated bash completion
# offers for typed command lines, and that it offers every class that the
# registries of CLI hold.
set -uo pipefail
source "$1"
cli=$2
failures=0

# The words offered for LINE, the cursor at its end, sorted, on one line.
offered() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vantrel_cli vantrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local line=$1 expected=$2 got
  got=$(offered "$line")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$line' offered '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

# COMP_WORDS as bash splits them: "=" is a word of its own.
expect 'vantrel-cli di' 'digest'
expect 'vantrel-cli de' 'decode decrypt'
expect 'vantrel-cli --v' '--version'
expect 'vantrel-cli digest -a MD' 'MD4 MD5'
expect 'vantrel-cli digest --algorithm RipeMD1' 'RipeMD128 RipeMD160'
expect 'vantrel-cli digest -a MD5,Tig' 'MD5,Tiger'
expect 'vantrel-cli encrypt -c Blow' 'Blowfish'
expect 'vantrel-cli encrypt -c Blowfish --hash MD' 'MD4 MD5'
expect 'vantrel-cli decrypt -m cb' 'cbc cbcmac'
expect 'vantrel-cli encrypt --format = he' 'hex hexl'
expect 'vantrel-cli encode -f b' 'base64'
expect 'vantrel-cli list c' 'ciphers'
expect 'vantrel-cli encrypt --key-' '--key-hex'
expect 'vantrel-cli compare -' '--algorithm --help -a -h'
expect 'vantrel-cli digest --text ' ''
expect 'vantrel-cli encrypt -k ' ''
expect 'vantrel-cli encode -f hex -- --' ''
expect 'vantrel-cli un' 'unseal'
expect 'vantrel-cli seal -r ' ''
expect 'vantrel-cli unseal --max' '--max-work-factor'
# Names complete in any letter case, as the program takes them; commands
# and options only in their own.
expect 'vantrel-cli digest -a md' 'MD4 MD5'
expect 'vantrel-cli digest -a md5,TIG' 'md5,Tiger'
expect 'vantrel-cli encrypt -c blowf' 'Blowfish'
expect 'vantrel-cli decrypt -m CB' 'cbc cbcmac'
expect 'vantrel-cli encode -f HE' 'hex hexl'
expect 'vantrel-cli list C' 'ciphers'
expect 'vantrel-cli DI' ''

# Every registered class is offered by its short class name, hash classes
# also by the other names of "list names" (those that are not a short class
# name in another letter case), and nothing else.
for what in hashes ciphers; do
  option=$([[ $what == hashes ]] && echo '-a' || echo '-c')
  command=$([[ $what == hashes ]] && echo digest || echo encrypt)
  short=$("$cli" list "$what" | cut -f1 | sed 's/^[^_]*_//')
  others=
  if [[ $what == hashes ]]; then
    others=$("$cli" list names | cut -f1 | grep -vixF -f <(printf '%s\n' "$short"))
  fi
  registered=$(printf '%s\n' $short $others | sort | tr '\n' ' ' | sed 's/ $//')
  [[ -n $registered ]] || { echo "FAIL: $cli list $what printed nothing"; failures=$((failures + 1)); }
  expect "vantrel-cli $command $option " "$registered"
done

# Every command of the program is offered.
commands=$("$cli" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' | sort |
  tr '\n' ' ' | sed 's/ $//')
expect 'vantrel-cli ' "$commands"

[[ $failures -eq 0 ]] && echo "completion checked" || exit 1
