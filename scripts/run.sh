#!/usr/bin/env bash
# Builds the program (Release), generates the demo case and starts the
# program on it; without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

bash scripts/deps.sh
# Only what the program needs: kestrel, its libraries and plug-ins, and the
# tools that write its data at build time (the tests and benchmarks are
# scripts/test.sh's).
cmake --preset release -DNUX_BUILD_TESTS=OFF -DNUX_BUILD_BENCH=OFF
cmake --build --preset release -j "$JOBS"

BIN="build/release/bin"
DEMO="$BIN/demo"
if [ -x "$BIN/archgen" ]; then
  "$BIN/archgen" --demo "$DEMO"
  echo "demo case written to $DEMO"
fi

# Without arguments the program opens the demo case.
if [ "$#" -eq 0 ] && [ -f "$DEMO/demo.ortho" ]; then
  set -- "$DEMO/demo.ortho"
fi

if [ -z "${DISPLAY:-}" ]; then
  # Without a display the window lives on a virtual one. The virtual display
  # runs in its own session so that Ctrl+C stops the program first (which
  # ends cleanly) and xvfb-run then takes the display down.
  setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/kestrel" "$@" &
  session=$!
  trap 'pkill -TERM -s "$session" -x kestrel || true' INT TERM
  echo "kestrel runs on a virtual display; press Ctrl+C to stop it"
  # A signal interrupts wait; waiting again gives the program's own status.
  while :; do
    status=0
    wait "$session" || status=$?
    kill -0 "$session" 2>/dev/null && continue
    if [ "$status" -gt 128 ]; then
      again=0
      wait "$session" 2>/dev/null || again=$?
      [ "$again" -ne 127 ] && status=$again
    fi
    break
  done
  exit "$status"
fi
exec "$BIN/kestrel" "$@"
