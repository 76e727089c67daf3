#!/bin/sh
# check_window_class.sh APP ENTRY: the desktop entry ENTRY opens files
# (Exec with %F), and on an X screen the window of APP has the class that
# the entry names as StartupWMClass, so that the desktop matches the window
# with its entry. Run it under run_under_xvfb.sh. Exit status 77 without
# xprop.
app=$1
entry=$2
command -v xprop >/dev/null || { echo "xprop not found"; exit 77; }

exec_line=$(grep '^Exec=' "$entry")
[ "$exec_line" = "Exec=vantrel-app %F" ] || { echo "FAIL: $exec_line"; exit 1; }
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wanted" ] || { echo "FAIL: $entry names no StartupWMClass"; exit 1; }

"$app" &
pid=$!
tries=0
until class=$(xprop -name Vantrel WM_CLASS 2>/dev/null); do
  tries=$((tries + 1))
  if [ $tries -gt 150 ] || ! kill -0 $pid 2>/dev/null; then
    kill $pid 2>/dev/null
    echo "FAIL: no window named Vantrel appeared"
    exit 1
  fi
  sleep 0.2
done
kill $pid
wait $pid 2>/dev/null
echo "$class"
# WM_CLASS(STRING) = "instance", "class"
found=$(printf '%s\n' "$class" | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
[ "$found" = "$wanted" ] || { echo "FAIL: the window's class is '$found', the entry names '$wanted'"; exit 1; }
exit 0
