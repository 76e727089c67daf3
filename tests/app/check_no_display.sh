#!/bin/sh
# check_no_display.sh APP VERSION: without a display, APP --help and
# --version answer as usual with status 0, and starting the window says in
# one line that there is no display and ends with status 1, never an abort.
app=$1
version=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failed=0
fail() { echo "FAIL: $*"; failed=1; }

help=$("$app" --help 2>&1); status=$?
[ $status -eq 0 ] || fail "--help ended with status $status: $help"
case "$help" in *"Usage: "*"[FILE1 [FILE2]]"*) ;; *) fail "--help printed: $help" ;; esac

printed=$("$app" --version 2>&1); status=$?
[ $status -eq 0 ] || fail "--version ended with status $status: $printed"
[ "$printed" = "vantrel-app $version" ] || fail "--version printed: $printed"

for arguments in "" "a.bin b.bin" "--screenshot shot.png"; do
  # shellcheck disable=SC2086  # the words are separate arguments
  errors=$("$app" $arguments 2>&1 >/dev/null); status=$?
  [ $status -eq 1 ] || fail "'$arguments' ended with status $status"
  lines=$(printf '%s\n' "$errors" | wc -l)
  [ "$lines" -eq 1 ] || fail "'$arguments' printed $lines lines: $errors"
  case "$errors" in "vantrel-app: cannot open the window"*) ;; *) fail "'$arguments' printed: $errors" ;; esac
done
exit $failed
