#!/usr/bin/env bash
# check_manpage.sh MANPAGE CLI: the man page formats without a warning (with
# groff or man, where present) and names every command and every option that
# the help of CLI shows, so that a new option cannot go undocumented.
set -uo pipefail
page=$1 cli=$2
failures=0

if command -v groff >/dev/null; then
  warnings=$(groff -ww -man -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff warns:"; echo "$warnings"; failures=$((failures + 1)); }
elif command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "man warns:"; echo "$warnings"; failures=$((failures + 1)); }
else
  echo "neither groff nor man found: formatting not checked"
fi

# The page's text with the roff escapes for "-" and fonts removed.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
documented() { grep -qE -- "(^|[^A-Za-z0-9-])$1([^A-Za-z0-9-]|$)" <<<"$text"; }

commands=$("$cli" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "no commands in the help of $cli"; exit 1; }
for command in "" $commands; do
  help=$("$cli" $command --help) || { echo "$cli $command --help failed"; exit 1; }
  if [ -n "$command" ] && ! grep -qE "^\.SS $command( |$)" "$page"; then
    echo "command '$command' has no section in $page"
    failures=$((failures + 1))
  fi
  options=$(sed -n '/^Options:/,/^$/s/^  \(-[^ ]*\).*/\1/p' <<<"$help" | tr ',' '\n')
  for option in $options; do
    if ! documented "$option"; then
      echo "option '$option' of '${command:-vantrel-cli}' is not in $page"
      failures=$((failures + 1))
    fi
  done
done

# The tag of a .TP item is its next line: a tag continued with \c onto the
# line after it would leave its end (a second option) in the item's text.
while IFS= read -r line; do
  echo "a .TP tag continues onto the next line: $line"
  failures=$((failures + 1))
done < <(awk 'prev == ".TP" && /\\c"?$/ { print } { prev = $0 }' "$page")

# Every page that SEE ALSO names exists, where man can look pages up: the
# program's own documents are named as files, not as pages.
if command -v man >/dev/null; then
  for reference in $(sed -n '/^\.SH SEE ALSO/,/^\.SH/s/^\.BR \([^ ]*\) (\([^)]*\)).*/\1:\2/p' "$page" |
                     sed 's/\\-/-/g'); do
    name=${reference%%:*} section=${reference##*:}
    man -w "$section" "$name" >/dev/null 2>&1 ||
      { echo "SEE ALSO names $name($section), which man does not find"; failures=$((failures + 1)); }
  done
fi

# Every exit status that the help names has its own entry.
for status in $("$cli" --help | sed -n 's/^Exit status: //p' | grep -oE '(^|, )[0-9]+' | tr -d ', '); do
  grep -qxE "\.B $status" "$page" || { echo "exit status $status not listed"; failures=$((failures + 1)); }
done

[ $failures -eq 0 ] && echo "man page checked" || exit 1
