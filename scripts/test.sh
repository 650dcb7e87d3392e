#!/usr/bin/env bash
# Installs what is needed, builds the plug-in, kd-host and the test executables
# (not the benchmarks) and runs the whole test suite. The tests run against a
# private Xvfb display so the editor can be opened.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
KD_BUILD_TARGETS="kd_dsp_core_tests kd_stage_tests kd_tests kd_host_tests kd_gui_tests" bash scripts/build.sh

cd build
../scripts/with-xvfb.sh ctest --output-on-failure --parallel "${KD_JOBS:-$(nproc)}" --timeout 900
