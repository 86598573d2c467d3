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

# Under AddressSanitizer, leaks that lie wholly inside the system's GL, X and
# font libraries are theirs, not ours: the suppression file names only those.
display_env=()
case "$PRESET" in
  asan | fuzz) export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" ;;
esac
# Mesa unloads its software GL driver (the one Xvfb gives) when a display
# closes: what the driver still holds is then unreachable, reported as leaked
# from frames that can no longer be named, so no suppression can match it.
# Loaded with the program (after the sanitizer's runtime), it stays mapped and
# its memory reachable to the end.
if [ "$PRESET" = asan ]; then
  asan_runtime=$(c++ -print-file-name=libasan.so)
  gl_driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)
  if [ -f "$asan_runtime" ] && [ -n "$gl_driver" ]; then
    display_env=(env "LD_PRELOAD=$asan_runtime:$gl_driver${LD_PRELOAD:+:$LD_PRELOAD}")
  fi
fi

cd "build/$PRESET"
status=0
# Unit and headless GUI tests run directly; display tests need an X server.
ctest --output-on-failure -j "$JOBS" --timeout 600 -LE display || status=$?
if ctest -N -L display | grep -q "Total Tests: [1-9]"; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${display_env[@]}" ctest --output-on-failure --timeout 600 -L display ||
    status=$?
fi
t2=$(date +%s)

echo "build: $((t1 - t0)) s, tests: $((t2 - t1)) s"
exit $status
