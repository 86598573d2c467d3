#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each with its seed
# corpus, one after the other, and prints the coverage each reached.
#   tests/fuzz/run.sh [-t SECONDS] [target ...]
# Needs the fuzz preset built: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${FUZZ_BIN:-$root/build/fuzz/bin}
seconds=60
if [ "${1:-}" = "-t" ]; then seconds=$2; shift 2; fi
work=${FUZZ_WORK:-$root/build/fuzz/corpus}
mkdir -p "$work"

# Seeds from the synthetic fixtures of testing/ (archgen), made once.
gen=$work/generated
archgen=$bin/archgen
[ -x "$archgen" ] || archgen=$root/build/ci/bin/archgen
if [ ! -d "$gen" ] && [ -x "$archgen" ]; then
  mkdir -p "$gen"
  "$archgen" --demo "$gen/demo" >/dev/null
  python3 -m zipfile -e "$gen/demo/demo.ortho" "$gen/demo/unpacked"
  "$archgen" --out "$gen/arch" --triangles 400 --format ply >/dev/null
  "$archgen" --out "$gen/archa" --triangles 200 --format plya >/dev/null
  "$archgen" --out "$gen/arch" --triangles 400 --format stl >/dev/null
  "$archgen" --out "$gen/archa" --triangles 200 --format stla >/dev/null
fi

# A small complete case beside the demo one: libFuzzer keeps inputs under
# 1 MB, so the demo archive reaches the reader cut off, its directory lost.
small=$gen/small
if [ -d "$gen/demo/unpacked" ] && [ ! -f "$small/small.ortho" ] && [ -x "$archgen" ]; then
  mkdir -p "$small"
  "$archgen" --out "$small/arch" --kind model --step 6 --format stl >/dev/null
  cp "$gen/demo/unpacked/case.xml" "$gen/demo/unpacked/info.xml" "$small"/
  mv "$small/arch_upper.stl" "$small/upper.stl"
  mv "$small/arch_lower.stl" "$small/lower.stl"
  ( cd "$small" && python3 -m zipfile -c small.ortho case.xml info.xml upper.stl lower.stl )
fi

# seedsOf <target>: the folders that seed it.
seedsOf() {
  local t=$1
  [ -d "$here/seeds/${t%_fuzz}" ] && echo "$here/seeds/${t%_fuzz}"
  case $t in
    plyReader_fuzz) ls "$gen"/*.ply 2>/dev/null | head -4 ;;
    stlReader_fuzz) ls "$gen"/*.stl 2>/dev/null | head -4 ;;
    packedCase_fuzz|zip_fuzz) ls "$small"/*.ortho 2>/dev/null ;;
    caseRecord_fuzz|xml_fuzz) ls "$gen"/demo/unpacked/case.xml 2>/dev/null || true ;;
    caseInformation_fuzz) ls "$gen"/demo/unpacked/info.xml 2>/dev/null || true ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
for t in "${targets[@]}"; do
  corpus=$work/$t
  mkdir -p "$corpus"
  for s in $(seedsOf "$t"); do
    if [ -d "$s" ]; then cp -n "$s"/* "$corpus"/ 2>/dev/null || true; else cp -n "$s" "$corpus"/; fi
  done
  log=$work/$t.log
  # The readers' own lines go to their own file: on one stream they land in
  # the middle of the fuzzer's status lines.
  ( cd "$work" && nice "$bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
      -artifact_prefix="$work/$t-" "$corpus" >"$work/$t.out" 2>"$log" ) || true
  # The last status line ("#<runs> <event> cov: ..."), wherever it starts.
  last=$(grep -aoE "#[0-9]+[[:space:]]+(INITED|NEW|REDUCE|pulse|DONE|RELOAD)[[:space:]].*" "$log" | tail -1 || true)
  if grep -q "ERROR: libFuzzer\|SUMMARY: \(Address\|Undefined\)" "$log"; then
    echo "$t: FOUND A FAULT, see $log"
  else
    echo "$t: ${seconds}s clean; $last"
  fi
done
