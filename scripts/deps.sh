#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already present are skipped; a package that cannot be
# had fails the script loudly.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # engine I/O and math
  libpugixml-dev libzip-dev zlib1g-dev libeigen3-dev libnanoflann-dev
  # zip benchmark baseline
  unzip
  # geometry kernel
  libcgal-dev libgmp-dev libmpfr-dev libboost-dev
  # sparse solver
  libsuitesparse-dev libmetis-dev liblapack-dev libblas-dev
  # optimised BLAS/LAPACK behind CHOLMOD's supernodal kernels; the OpenMP build shares
  # CHOLMOD's thread pool, so one thread count governs both
  libopenblas-openmp-dev
  # windows, GL, widgets, images, fonts
  libglfw3-dev libepoxy-dev libimgui-dev libstb-dev libfreetype-dev fonts-dejavu-core
  libgl-dev libgl1-mesa-dri
  # scanner link, binary archives
  libboost-system-dev libcereal-dev liblzo2-dev
  # case database plug-in
  libsqlite3-dev
  # headless display for GUI smoke tests
  xvfb xauth
)
# "scripts/deps.sh fuzz" adds clang with libFuzzer for the fuzz preset.
if [ "${1:-}" = "fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
echo "deps: done"
