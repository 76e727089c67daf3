#!/bin/sh
# check_desktop_entry.sh ENTRY: desktop-file-validate finds neither an error
# nor a warning in ENTRY (hints are allowed). Exit status 77 without the tool.
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate not found"; exit 77; }
report=$(desktop-file-validate "$1") || { echo "$report"; exit 1; }
echo "$report"
if echo "$report" | grep -Eq 'error|warning'; then exit 1; fi
exit 0
