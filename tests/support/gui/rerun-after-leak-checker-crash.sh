#!/usr/bin/env bash
# Runs a GUI test program (the command line given): ctest runs each so, and so do the tests that
# run the program again in a child at another screen size or scale. LeakSanitizer stops every
# thread at exit to look for leaks, the toolkit's and the GL driver's threads among them, and now
# and then its own thread crashes doing so ("Tracer caught signal"): no test failed and no leak
# was found. Such a run is made once more; any other failure stands.
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q '^Tracer caught signal' "$out" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
   grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out" &&
   ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$out"; then
  echo "-- the leak checker crashed at exit, after every test passed: running the program again"
  "$@"
  exit $?
fi
exit "$status"
