#!/usr/bin/env bash
# Builds the program (Release), generates the demo case and starts the
# program on it; without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

bash scripts/deps.sh
cmake --preset release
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
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/kestrel" "$@"
fi
exec "$BIN/kestrel" "$@"
