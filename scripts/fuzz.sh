#!/usr/bin/env bash
# Builds the state fuzzer with clang (libFuzzer, ASan, UBSan) in its own build
# tree and runs it for a short while. Usage: scripts/fuzz.sh [SECONDS]
# Needs the Debian packages clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
# Cache hits across clones in other folders (CI clones afresh each run).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

seconds="${1:-60}"
build_dir="build-fuzz"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (install clang and libclang-rt-14-dev)" >&2
  exit 1
fi

# -O1 with line tables only: what a finding's stack trace needs, at a fraction
# of the compile time of full debug information.
CC=clang CXX=clang++ cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" >/dev/null
cmake --build "$build_dir" -j"${KD_JOBS:-$(nproc)}" --target kd_state_fuzzer

corpus="$build_dir/corpus"
mkdir -p "$corpus"
KD_FUZZ_SEED_DIR="$corpus" "$build_dir/kd_state_fuzzer" "$corpus" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$build_dir/"
