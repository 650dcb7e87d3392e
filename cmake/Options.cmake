# Build options, language level and the warning set for our own targets.

option(KD_BUILD_TESTS "Build the test suite" ON)
option(KD_BUILD_BENCHMARKS "Build the benchmarks" ON)
# Off builds only the processing library and the tests that need neither the
# processor nor the editor (the scalar build's set): no editor, plug-in or host.
option(KD_BUILD_GUI "Build the editor, the plug-in and kd-host" ON)
option(KD_BUILD_EDITOR_TESTS "Build the editor's component tests (kd_gui_tests)" ON)
option(KD_BUILD_HOST_TESTS "Build the tests that drive the bundle through kd-host (kd_host_tests)" ON)
option(KD_COPY_PLUGIN "Copy the VST3 bundle to ~/.vst3 after building" OFF)
option(KD_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" ON)
# Off builds the four-float lane type as plain arrays, so the scalar twin of every
# lane algorithm is compiled and tested too.
option(KD_SIMD "Use SSE2 registers for the four-float lane type where the target has them" ON)

# Our sources compile in batches of a few files each (one translation unit per
# batch), so the framework's headers are parsed once per batch instead of once
# per file: most of a file's compile time is those headers. A file's internal
# names (anonymous namespaces, statics) must therefore not clash with those of
# another file of its target. KD_UNITY_BUILD=OFF compiles each file alone,
# which also checks that each file includes what it uses.
option(KD_UNITY_BUILD "Compile our sources in batches of files" ON)
set(KD_UNITY_BATCH_SIZE 16 CACHE STRING "Files per batch when KD_UNITY_BUILD is on")
set(CMAKE_UNITY_BUILD ${KD_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KD_UNITY_BATCH_SIZE})

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# ccache when present. juce_core uses __DATE__/__TIME__, so without time_macros
# sloppiness it would miss the cache on every build.
find_program(KD_CCACHE ccache)
if(KD_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros ${KD_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros ${KD_CCACHE})
endif()

# Warning flags for our own code only; JUCE's sources are built in their own library.
add_library(kd_warnings INTERFACE)
target_compile_options(kd_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(KD_UNITY_BUILD)
    # GCC warns when a type of a file's anonymous namespace is used by a type
    # it cannot prove is local to that file; in a batch every file but the
    # first looks like an included header, so the warning fires falsely.
    target_compile_options(kd_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()
if(KD_WARNINGS_AS_ERRORS)
    target_compile_options(kd_warnings INTERFACE -Werror)
endif()
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
