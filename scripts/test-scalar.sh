#!/usr/bin/env bash
# Builds what the SIMD switch changes with KD_SIMD=OFF in build-scalar/ and
# runs its tests: the DSP primitives (the scalar twin of the shared lane
# types, the form a target without SSE2 compiles) and the stage tests, whose
# lane paths follow the switch, so both forms are held to the same tests. The
# editor, the plug-in and kd-host do not depend on the switch and are not
# built here (KD_BUILD_GUI=OFF), and the framework library of build/ is linked
# when it is up to date (scripts/lib/prebuilt-juce.sh). KD_SCALAR_CORE_ONLY=1
# builds and runs only the primitives' tests, which need no JUCE and build in
# seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${KD_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
source scripts/lib/prebuilt-juce.sh
cmake -S . -B build-scalar -G Ninja -DCMAKE_BUILD_TYPE=Release -DKD_SIMD=OFF \
      -DKD_BUILD_GUI=OFF -DKD_BUILD_BENCHMARKS=OFF "$prebuilt_juce" "$@"

if [ "${KD_SCALAR_CORE_ONLY:-0}" = 1 ]; then
    cmake --build build-scalar --parallel "$jobs" --target kd_dsp_core_tests
    build-scalar/kd_dsp_core_tests
    exit 0
fi

cmake --build build-scalar --parallel "$jobs" --target kd_dsp_core_tests kd_stage_tests
cd build-scalar
ctest --output-on-failure --parallel "$jobs" --timeout 900
