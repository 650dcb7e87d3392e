# Build options, language level and the warning set for our own targets.

option(KD_BUILD_TESTS "Build the test suite" ON)
option(KD_BUILD_BENCHMARKS "Build the benchmarks" ON)
option(KD_COPY_PLUGIN "Copy the VST3 bundle to ~/.vst3 after building" OFF)
option(KD_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" ON)
# Off builds the four-float lane type as plain arrays, so the scalar twin of every
# lane algorithm is compiled and tested too.
option(KD_SIMD "Use SSE2 registers for the four-float lane type where the target has them" ON)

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
if(KD_WARNINGS_AS_ERRORS)
    target_compile_options(kd_warnings INTERFACE -Werror)
endif()
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
