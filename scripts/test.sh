#!/usr/bin/env bash
# Installs the packages, configures, builds and runs every test.
# Usage: scripts/test.sh [preset]   (default: ci; also debug, asan, tsan)
# Exit status is the tests' status.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${1:-ci}"
JOBS="${JOBS:-$(nproc)}"

bash scripts/deps.sh

t0=$(date +%s)
cmake --preset "$PRESET"
cmake --build --preset "$PRESET" -j "$JOBS"
t1=$(date +%s)

cd "build/$PRESET"
status=0
# Unit and headless GUI tests run directly; display tests need an X server.
ctest --output-on-failure -j "$JOBS" --timeout 600 -LE display || status=$?
if ctest -N -L display | grep -q "Total Tests: [1-9]"; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -L display || status=$?
fi
t2=$(date +%s)

echo "build: $((t1 - t0)) s, tests: $((t2 - t1)) s"
exit $status
