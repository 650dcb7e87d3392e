#!/usr/bin/env bash
# Configures build/ as a Release build and builds in it: everything (plug-in,
# kd-host, tests, benchmarks) by default, or only the targets named in
# KD_BUILD_TARGETS (scripts/demo.sh and scripts/test.sh name theirs).
# Arguments are passed to the configure step; KD_JOBS sets the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${KD_JOBS:-$(nproc)}"
# Cache hits across clones in other folders (CI clones afresh each run).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"

targets=()
for target in ${KD_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build build --parallel "$jobs" "${targets[@]}"
