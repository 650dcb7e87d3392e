#!/usr/bin/env bash
# Builds the processing tests, kd-host and the plug-in with AddressSanitizer
# (with its leak checker) and UndefinedBehaviorSanitizer in build-asan/, then
# runs under them the primitives', stage and processor tests (state, presets,
# the bundle through kd-host with its editor create/destroy cycles) and
# `kd-host stress --quick`. Any finding stops the program and fails the
# script. The editor's in-process component tests (kd_gui_tests) are not
# built here. KD_JOBS sets the parallelism.
#
# The build is at -O1 with line tables only (-g1): what a report needs to
# name the line, at a fraction of the compile time of full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
# Cache hits across clones in other folders (CI clones afresh each run).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

jobs="${KD_JOBS:-$(nproc)}"
build_dir="${KD_SANITIZE_DIR:-build-asan}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DKD_SANITIZE=address,undefined -DKD_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --parallel "$jobs" --target kd_stage_tests kd_tests kd_dsp_core_tests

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

# Tests that put windows on the X display (the host tests that open the
# editor) make the X libraries keep allocations of their own for the life of
# the process; the framework unloads those libraries at exit, so the leak
# checker can no longer tell whose they are and reports them. Those tests
# still run under both sanitizers, with only the leak check off; every other
# test keeps it.
root="$(pwd)"
editor_tests="^(EditorThroughBundle\.|Bundle\.editor)"

# The real-time octave-down render hears the vocoder only when its thread
# delivers each frame within the latency; under the sanitizers that thread is
# several times slower and now and then late (the late part plays as silence),
# so that case runs in the normal build only. The other real-time renders,
# -9 semitones included, still run the vocoder's thread here. The screenshot
# tests (meters, Vocal Tools) look at the real window and gain nothing here.
normal_build_only="CharacterThroughBundle\.OctaveDown.*/Realtime|MetersThroughBundle|VocalToolsThroughBundle"

echo "== tests under ASan+UBSan"
(cd "$build_dir" && "$root/scripts/with-xvfb.sh" ctest --output-on-failure --parallel "$jobs" --timeout 1800 \
    -E "HostStress|${normal_build_only}|${editor_tests}")

echo "== editor create/destroy cycles through the bundle under ASan+UBSan (leak check off)"
(cd "$build_dir" && ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
    "$root/scripts/with-xvfb.sh" ctest --output-on-failure --parallel "$jobs" --timeout 1800 -R "${editor_tests}")

echo "== kd-host stress --quick under ASan+UBSan"
"$build_dir/kd-host" stress "$bundle" --quick
