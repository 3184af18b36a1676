#!/usr/bin/env bash
# The window program without a display says so and ends with status 1.
set -u
program=$1
output=$(env -u DISPLAY "$program" 2>&1)
status=$?
expected="vorla-window: no display: DISPLAY is not set. Start it under an X server, or use the console program vorla."
if [ "$status" != 1 ] || [ "$output" != "$expected" ]; then
  echo "without a display: status $status, output:"
  echo "$output"
  exit 1
fi
output=$(DISPLAY=:9999 "$program" 2>&1)
status=$?
expected="vorla-window: cannot open the display \":9999\". Start it under an X server, or use the console program vorla."
if [ "$status" != 1 ] || [ "$output" != "$expected" ]; then
  echo "with a display that is not there: status $status, output:"
  echo "$output"
  exit 1
fi
