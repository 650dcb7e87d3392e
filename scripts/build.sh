#!/usr/bin/env bash
# Configures and builds everything (plug-in, kd-host, tests, benchmarks) in
# build/ as a Release build.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${KD_JOBS:-$(nproc)}"
# Cache hits across clones in other folders (CI clones afresh each run).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build --parallel "$jobs"
