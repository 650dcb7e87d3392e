#!/usr/bin/env bash
# Builds the unit tests, kd-host and the plug-in with AddressSanitizer (with
# its leak checker) and UndefinedBehaviorSanitizer in build-asan/, then runs
# the unit tests and `kd-host stress --quick` under them. Any finding stops
# the program and fails the script. KD_JOBS sets the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
# Cache hits across clones in other folders (CI clones afresh each run).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

jobs="${KD_JOBS:-$(nproc)}"
build_dir="${KD_SANITIZE_DIR:-build-asan}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKD_SANITIZE=address,undefined -DKD_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --parallel "$jobs" --target kd_tests kd_dsp_core_tests kd-host KestrelDune_VST3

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

# Tests that put windows or menus on the X display make the X libraries keep
# allocations of their own for the life of the process; the framework unloads
# those libraries at exit, so the leak checker can no longer tell whose they
# are and reports them. Those tests (the editor's, and the host tests that open
# it) still run under both sanitizers, with only the leak check off; every
# other test keeps it.
root="$(pwd)"
gui_suites="$(grep -rhoE '^TEST(_F|_P)?\s*\(\s*\w+' tests/gui | sed -E 's/.*\(\s*//' | sort -u | paste -sd'|')"
gui_tests="(^|/)(${gui_suites}|EditorThroughBundle|MetersThroughBundle|VocalToolsThroughBundle)\.|Bundle\.editor"

# The real-time octave-down render hears the vocoder only when its thread
# delivers each frame within the latency; under the sanitizers that thread is
# several times slower and now and then late (the late part plays as silence),
# so that case runs in the normal build only. The other real-time renders,
# -9 semitones included, still run the vocoder's thread here.
timed_tests="CharacterThroughBundle\.OctaveDown.*/Realtime"

echo "== unit tests under ASan+UBSan"
(cd "$build_dir" && "$root/scripts/with-xvfb.sh" ctest --output-on-failure --parallel "$jobs" --timeout 1800 -E "HostStress|${timed_tests}|${gui_tests}")

# MetersThroughBundle and VocalToolsThroughBundle photograph the editor a fixed
# time after it opens, a timing the sanitizers' slowdown does not keep, so they
# run in the normal build only.
echo "== editor tests under ASan+UBSan (leak check off)"
(cd "$build_dir" && ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
    "$root/scripts/with-xvfb.sh" ctest --output-on-failure --parallel "$jobs" --timeout 1800 -R "${gui_tests}" -E "MetersThroughBundle|VocalToolsThroughBundle")

echo "== kd-host stress --quick under ASan+UBSan"
"$build_dir/kd-host" stress "$bundle" --quick
