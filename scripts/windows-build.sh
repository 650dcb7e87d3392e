#!/usr/bin/env bash
# Cross-builds the Win64 VST3 bundle and kd-host.exe in build-win/ from the
# same sources as the Linux build, with Debian's mingw-w64 toolchain, linked
# statically so no MinGW runtime DLL has to be shipped. Run
# scripts/windows-setup.sh first (scripts/windows-test.sh does).
#
#   build-win/KestrelDune_artefacts/Release/VST3/KestrelDune.vst3
#   build-win/kd-host.exe
#   build-win/kd_platform_tests.exe   (the platform seam's tests)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${KD_JOBS:-$(nproc)}"
# ccache keys on paths relative to the checkout, so a clone in another folder
# (as CI makes) still hits the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cache_root="${KD_CACHE_DIR:-$HOME/.cache/kestreldune}"
deps="${KD_WINDOWS_DEPS:-$cache_root/mingw-deps}"

# Debian's JUCE CMake package: its modules are platform-neutral, but the
# cross-build does not search the build machine's library folders for it.
juce_config=$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1)

cmake -S . -B build-win -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DJUCE_DIR="$(dirname "$juce_config")" \
  -DKD_WINDOWS_DEPS="$deps" \
  -DKD_BUILD_TESTS=OFF \
  -DKD_BUILD_BENCHMARKS=OFF \
  "$@"
cmake --build build-win --parallel "$jobs" --target KestrelDune_VST3 kd-host kd_platform_tests
