# The GoogleTest suite. Tests that need the built bundle and the host tool get
# their paths through compile definitions, so ctest can run from anywhere.

file(GLOB_RECURSE KD_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.cpp)
list(FILTER KD_TEST_SOURCES EXCLUDE REGEX "/tests/dsp/core/")
add_executable(kd_tests ${KD_TEST_SOURCES})
target_include_directories(kd_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kd_tests PRIVATE kd_gui kd_core kd_warnings GTest::gtest GTest::gtest_main PkgConfig::EBUR128)
target_compile_definitions(kd_tests PRIVATE
    KD_TEST_BUNDLE_PATH="${KD_BUNDLE_PATH}"
    KD_TEST_HOST_PATH="$<TARGET_FILE:kd-host>"
    KD_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    KD_TEST_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources"
    KD_TEST_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots"
    JUCE_STANDALONE_APPLICATION=1)
add_dependencies(kd_tests KestrelDune_VST3 kd-host)

include(GoogleTest)
gtest_discover_tests(kd_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# The DSP primitives' own tests: no JUCE, so the scalar build (KD_SIMD=OFF)
# can build and run them cheaply.
file(GLOB KD_DSP_CORE_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/dsp/core/*.cpp)
add_executable(kd_dsp_core_tests ${KD_DSP_CORE_TEST_SOURCES})
target_include_directories(kd_dsp_core_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kd_dsp_core_tests PRIVATE kd_dsp_core kd_warnings GTest::gtest GTest::gtest_main)
gtest_discover_tests(kd_dsp_core_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "core." PROPERTIES TIMEOUT 120)
