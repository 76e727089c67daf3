#!/usr/bin/env bash
# check_exports.sh LIBRARY HEADER...: lists the dynamic symbols that LIBRARY
# exports and fails when one of them is private. A symbol is public when it
# belongs to namespace vantrel, outside vantrel::detail and anonymous
# namespaces, and its outermost name (a class, a function, a variable) is
# declared in one of the public HEADERs. Anything else (a table, an
# implementation helper, any symbol outside the namespace, such as an instance
# of a standard template, which every program emits for itself) is private.
#   check_exports.sh --symbols FILE HEADER...  checks a list of "TYPE NAME"
#   lines (nm's symbol type, demangled name) instead of a library.
set -uo pipefail

if [ "$1" = --symbols ]; then
  symbols=$(cat "$2")
  shift
else
  command -v nm >/dev/null && command -v c++filt >/dev/null ||
    { echo "nm or c++filt not found"; exit 77; }
  # Names without the version that libvantrel.map gives them (@@VANTREL_0).
  symbols=$(nm -D --defined-only "$1" | awk '{print $2, $3}' | c++filt | sed -E 's/@@?VANTREL_[0-9]+$//')
  [ -n "$symbols" ] || { echo "$1 exports no symbols"; exit 1; }
fi
shift

# Every identifier of the public headers' code, comments and preprocessor
# lines left out.
declared=$(sed -e 's://.*$::' -e '/^[ \t]*#/d' "$@" | grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u)

private=()
count=0
while read -r type name; do
  [ -n "$name" ] || continue
  # An AddressSanitizer build places a one-definition-rule indicator beside
  # every exported variable; it belongs to that variable, not to the interface.
  [[ $name == __odr_asan.* ]] && continue
  # The name of the version node that the symbols carry (libvantrel.map).
  [[ $type == A && $name == VANTREL_* ]] && continue
  count=$((count + 1))
  echo "$type $name"
  # The entity a vtable, type name, guard or thunk belongs to.
  entity=$(sed -E 's/^(vtable for|typeinfo for|typeinfo name for|VTT for|guard variable for|non-virtual thunk to|virtual thunk to|covariant return thunk to) //' <<<"$name")
  if [[ $entity == vantrel::* ]]; then
    # The names that qualify it: inner namespaces (lower case, as gost::),
    # then the class, function or variable. Each must be declared.
    rest=${entity#vantrel::}
    names=()
    while [[ $rest =~ ^([a-z][a-z0-9_]*)::(.*)$ ]]; do
      names+=("${BASH_REMATCH[1]}")
      rest=${BASH_REMATCH[2]}
    done
    [[ $rest =~ ^([A-Za-z_][A-Za-z0-9_]*) ]] && names+=("${BASH_REMATCH[1]}")
    public=1
    [[ $entity == *"(anonymous namespace)"* || ${#names[@]} -eq 0 ]] && public=0
    for part in "${names[@]}"; do
      if [[ $part == detail ]] || ! grep -qxF "$part" <<<"$declared"; then public=0; fi
    done
    [ $public = 1 ] || private+=("$name")
  else
    private+=("$name")
  fi
done <<<"$symbols"

echo "$count exported symbols"
if [ ${#private[@]} -gt 0 ]; then
  echo "private symbols exported:"
  printf '  %s\n' "${private[@]}"
  exit 1
fi
echo "every exported symbol belongs to the public interface"
