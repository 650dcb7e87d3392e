# Sourced by the scalar and sanitizer steps. Sets prebuilt_juce to the cmake
# argument that links the framework library of the Release tree in build/
# (scripts/test.sh builds it first in CI), brought up to date by that tree's
# own build first, so it is compiled exactly as that tree compiles it; where
# build/ is not a plain Release tree of this checkout, to the argument that
# compiles the framework afresh.
prebuilt_juce="-DKD_PREBUILT_JUCE="
if [ -f build/CMakeCache.txt ] \
   && grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" build/CMakeCache.txt \
   && grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt \
   && ! grep -qE '^KD_SANITIZE:STRING=.+' build/CMakeCache.txt \
   && cmake --build build --parallel "${KD_JOBS:-$(nproc)}" --target kd_juce >/dev/null; then
  prebuilt_juce="-DKD_PREBUILT_JUCE=$PWD/build/libkd_juce.a"
fi
echo "framework library: ${prebuilt_juce#-DKD_PREBUILT_JUCE=}" | sed "s/: $/: compiled in this tree/"
