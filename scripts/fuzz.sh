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

# Runs one fuzzer with its output kept in $build_dir/NAME.log. On a failure the
# finding is printed again at the end of the script's output, with the input
# that caused it in base64 when it is small, so a CI log alone reproduces it:
#   base64 -d > crash && build-fuzz/kd_state_fuzzer crash
findings=()
run_fuzzer() {
  local name="$1"; shift
  local log="$build_dir/$name.log" status=0
  "$@" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
  [ $status -eq 0 ] || findings+=("$name:$log")
  return $status
}
report_findings() {
  local entry name log artifact
  for entry in "${findings[@]}"; do
    name="${entry%%:*}"; log="${entry#*:}"
    echo "fuzz: the $name fuzzer failed:"
    grep -E 'ERROR|SUMMARY|Test unit written|deadly signal|timeout|out-of-memory|^    #[0-9]+ ' "$log" | head -n 40
    artifact=$(sed -n 's/.*Test unit written to \([^ ]*\).*/\1/p' "$log" | tail -n 1)
    if [ -n "$artifact" ] && [ -f "$artifact" ] && [ "$(stat -c %s "$artifact")" -le 8192 ]; then
      echo "fuzz: the input ($(stat -c %s "$artifact") bytes, base64):"
      base64 -w 100 "$artifact"
    fi
  done
}
trap report_findings EXIT

corpus="$build_dir/corpus"
mkdir -p "$corpus"
KD_FUZZ_SEED_DIR="$corpus" run_fuzzer state "$build_dir/kd_state_fuzzer" "$corpus" \
  -max_total_time="$state_seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$build_dir/" || failed=1

# A media file that takes seconds to open or read is a failure too (-timeout).
media_corpus="$build_dir/corpus-media"
mkdir -p "$media_corpus"
KD_FUZZ_SEED_DIR="$media_corpus" run_fuzzer media "$build_dir/kd_media_fuzzer" "$media_corpus" \
  -max_total_time="$media_seconds" -max_len=65536 -timeout=5 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$build_dir/media-" || failed=1

exit "$failed"
