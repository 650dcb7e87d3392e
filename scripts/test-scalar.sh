#!/usr/bin/env bash
# Builds the DSP primitives' unit tests with KD_SIMD=OFF in build-scalar/ and
# runs them, so the scalar twin of the four-float lane type (the form a target
# without SSE2 compiles) is held to the same tests as the SSE2 lanes. Only the
# test targets named here are built, and ccache serves what is unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${KD_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake -S . -B build-scalar -G Ninja -DCMAKE_BUILD_TYPE=Release -DKD_SIMD=OFF -DKD_BUILD_BENCHMARKS=OFF "$@"
cmake --build build-scalar --parallel "$jobs" --target kd_dsp_core_tests
build-scalar/kd_dsp_core_tests
