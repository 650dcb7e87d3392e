#!/usr/bin/env bash
# Builds the unit tests with KD_SIMD=OFF in build-scalar/ and runs them, so the
# scalar twin of the shared lane types (the form a target without SSE2
# compiles), and every stage path that follows the switch, is held to the same
# tests as the SSE2 build. ccache serves whatever is unchanged since the last
# run. KD_SCALAR_CORE_ONLY=1 builds and runs only the DSP primitives' tests,
# which need no JUCE and build in seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${KD_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake -S . -B build-scalar -G Ninja -DCMAKE_BUILD_TYPE=Release -DKD_SIMD=OFF -DKD_BUILD_BENCHMARKS=OFF "$@"

if [ "${KD_SCALAR_CORE_ONLY:-0}" = 1 ]; then
    cmake --build build-scalar --parallel "$jobs" --target kd_dsp_core_tests
    build-scalar/kd_dsp_core_tests
    exit 0
fi

cmake --build build-scalar --parallel "$jobs" --target kd_dsp_core_tests kd_tests
cd build-scalar
../scripts/with-xvfb.sh ctest --output-on-failure --parallel "$jobs" --timeout 900
