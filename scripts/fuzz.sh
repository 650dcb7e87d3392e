#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, ASan, UBSan) in their own build
# tree and runs them for a short while, the time shared between the state
# fuzzer and the media reader fuzzer. Usage: scripts/fuzz.sh [SECONDS]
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
cmake --build "$build_dir" -j"${KD_JOBS:-$(nproc)}" --target kd_state_fuzzer kd_media_fuzzer

# Half the time each (at least a second): the state readers, then the media
# reader. Both run even when the first fails; the script fails if either did.
media_seconds=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
state_seconds=$(( seconds - media_seconds > 0 ? seconds - media_seconds : 1 ))
failed=0

corpus="$build_dir/corpus"
mkdir -p "$corpus"
KD_FUZZ_SEED_DIR="$corpus" "$build_dir/kd_state_fuzzer" "$corpus" \
  -max_total_time="$state_seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$build_dir/" || failed=1

# A media file that takes seconds to open or read is a failure too (-timeout).
media_corpus="$build_dir/corpus-media"
mkdir -p "$media_corpus"
KD_FUZZ_SEED_DIR="$media_corpus" "$build_dir/kd_media_fuzzer" "$media_corpus" \
  -max_total_time="$media_seconds" -max_len=65536 -timeout=5 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$build_dir/media-" || failed=1

exit "$failed"
