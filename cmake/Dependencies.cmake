# Everything the build finds on the system. scripts/setup.sh installs it.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Debian strips JUCE's bundled codecs; the system libraries stand in for them.
if(WIN32)
    include(cmake/WindowsDependencies.cmake)
else()
    pkg_check_modules(KD_CODECS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
endif()

# kd-host measures loudness with libebur128 when it is installed.
if(NOT WIN32)
    pkg_check_modules(KD_HOST_EBUR128 IMPORTED_TARGET libebur128)
endif()

if(KD_BUILD_TESTS)
    find_package(GTest REQUIRED)
    pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
endif()

if(KD_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
