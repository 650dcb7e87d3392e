# The platform seam's tests, built for Windows and run under wine by
# scripts/windows-test.sh; the Linux build runs the same files in kd_tests.
# Debian has no mingw GoogleTest, so it is compiled here from the sources
# that libgtest-dev ships.

set(KD_GTEST_SOURCE_DIR "/usr/src/googletest/googletest" CACHE PATH "GoogleTest sources (libgtest-dev)")
if(NOT EXISTS "${KD_GTEST_SOURCE_DIR}/src/gtest-all.cc")
    message(FATAL_ERROR "${KD_GTEST_SOURCE_DIR} holds no GoogleTest sources: install libgtest-dev")
endif()

add_library(kd_windows_gtest STATIC
    "${KD_GTEST_SOURCE_DIR}/src/gtest-all.cc"
    "${KD_GTEST_SOURCE_DIR}/src/gtest_main.cc")
target_include_directories(kd_windows_gtest
    SYSTEM PUBLIC "${KD_GTEST_SOURCE_DIR}/include"
    PRIVATE "${KD_GTEST_SOURCE_DIR}")
target_compile_options(kd_windows_gtest PRIVATE -w)

file(GLOB KD_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/*.cpp)
add_executable(kd_platform_tests ${KD_PLATFORM_TEST_SOURCES})
target_link_libraries(kd_platform_tests PRIVATE kd_core kd_warnings kd_windows_gtest)
target_include_directories(kd_platform_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The media fixtures are read in place: wine maps drive Z: to the root of the
# machine that runs the tests.
target_compile_definitions(kd_platform_tests PRIVATE
    JUCE_STANDALONE_APPLICATION=1
    KD_TEST_DATA_DIR="Z:${PROJECT_SOURCE_DIR}/tests/data")
