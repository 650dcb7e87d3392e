#!/usr/bin/env bash
# Builds the processing tests, kd-host and the plug-in with AddressSanitizer
# (with its leak checker) and UndefinedBehaviorSanitizer in build-asan/, then
# runs under them the primitives', stage and processor tests (state, presets,
# the bundle loaded in process), 50 editor open/close cycles through the
# bundle while audio runs, and `kd-host stress --quick`. Any finding stops
# the program and fails the script. The editor's component tests and the
# tests that drive kd-host (kd_gui_tests, kd_host_tests) run in the normal
# build only. KD_JOBS sets the parallelism.
#
# The build is at -O1 with line tables only (-g1): what a report needs to
# name the line, at a fraction of the compile time of full debug information.
# The framework library of build/ is linked when it is up to date
# (scripts/lib/prebuilt-juce.sh): our code is instrumented, the framework's
# then is not (the fuzzers instrument the framework code they reach).
set -euo pipefail
cd "$(dirname "$0")/.."
# Cache hits across clones in other folders (CI clones afresh each run).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

jobs="${KD_JOBS:-$(nproc)}"
build_dir="${KD_SANITIZE_DIR:-build-asan}"

source scripts/lib/prebuilt-juce.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DKD_SANITIZE=address,undefined -DKD_BUILD_BENCHMARKS=OFF -DKD_BUILD_EDITOR_TESTS=OFF -DKD_BUILD_HOST_TESTS=OFF "$prebuilt_juce"
cmake --build "$build_dir" --parallel "$jobs" --target kd_dsp_core_tests kd_stage_tests kd_tests

# The suppressions are findings in the framework's own code (see the file);
# like the leak checker's, their summary stays out of kd-host's output.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:suppressions=$PWD/scripts/asan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The leak checker's thread scan reads the dynamic thread-local blocks of
# every module; once kd-host has unloaded the plug-in, the block it left
# behind can crash that scan at exit. Pointers held only in thread-local
# storage would then show up as leaks, never hide one. The checker's summary of
# the suppressions it used would land in kd-host's output, which tests compare
# line by line, so it stays quiet.
export LSAN_OPTIONS="use_tls=0:print_suppressions=0"

bundle="$build_dir/KestrelDune_artefacts/RelWithDebInfo/VST3/KestrelDune.vst3"

root="$(pwd)"
echo "== tests under ASan+UBSan"
(cd "$build_dir" && "$root/scripts/with-xvfb.sh" ctest --output-on-failure --parallel "$jobs" --timeout 1800)

# Opening the editor makes the X libraries keep allocations of their own for
# the life of the process; the framework unloads those libraries at exit, so
# the leak checker can no longer tell whose they are and reports them. The
# cycles still run under both sanitizers, with only the leak check off.
echo "== 50 editor open/close cycles through the bundle under ASan+UBSan (leak check off)"
cycles_log="$build_dir/editor-cycles.log"
status=0
ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" scripts/with-xvfb.sh \
  "$build_dir/kd-host" editor "$bundle" --seconds 0.08 --cycles 50 > "$cycles_log" 2>&1 || status=$?
if [ $status -ne 0 ] || ! grep -qx 'editor_closed: 50' "$cycles_log"; then
  cat "$cycles_log"
  echo "sanitize: the editor cycles failed ($status)" >&2
  exit 1
fi
grep -E '^(editor_opened|editor_closed|blocks):' "$cycles_log"

echo "== kd-host stress --quick under ASan+UBSan"
"$build_dir/kd-host" stress "$bundle" --quick
