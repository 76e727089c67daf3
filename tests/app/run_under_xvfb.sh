#!/bin/sh
# run_under_xvfb.sh SERVER WIDTHxHEIGHT COMMAND...: runs COMMAND on a virtual
# X screen of that size, on the first free server number from SERVER on
# (tests that run at the same time start from numbers far apart). Exit status
# 77 without xvfb-run.
command -v xvfb-run >/dev/null || { echo "xvfb-run not found"; exit 77; }
server=$1
screen=$2
shift 2
exec xvfb-run --auto-servernum --server-num="$server" --server-args="-screen 0 ${screen}x24" "$@"
