#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
# The tests run against a private Xvfb display so the editor can be opened.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

cd build
../scripts/with-xvfb.sh ctest --output-on-failure --parallel "${KD_JOBS:-$(nproc)}" --timeout 900
