# The GoogleTest suite, in three executables so a build can leave out what it
# does not check:
#   kd_stage_tests  the processing stages, effects, vocoder and analyzers, which
#                   need neither the processor nor the editor (the scalar build
#                   runs only these and the primitives' tests);
#   kd_tests        the processor, state, presets and platform seam, in process;
#   kd_host_tests   the built bundle driven through kd-host (tests/host;
#                   KD_BUILD_HOST_TESTS);
#   kd_gui_tests    the editor's components, in process on a real processor
#                   (KD_BUILD_EDITOR_TESTS). The sanitizer step leaves both out.
# Tests that need the built bundle and the host tool get their paths through
# compile definitions, so ctest can run from anywhere.

# Shared helpers (test environment, allocation counter) as objects, so the
# environment's registration is linked into every executable.
file(GLOB KD_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
# Without the editor library, the processor's createEditor comes from here.
if(KD_BUILD_GUI)
    list(FILTER KD_TEST_SUPPORT_SOURCES EXCLUDE REGEX "/HeadlessEditor\\.cpp$")
endif()
# kd-host's X error handler, which every test program installs too.
list(APPEND KD_TEST_SUPPORT_SOURCES ${PROJECT_SOURCE_DIR}/tools/kd-host/WindowSystemErrors.cpp)
add_library(kd_test_support OBJECT ${KD_TEST_SUPPORT_SOURCES})
target_include_directories(kd_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(kd_test_support PUBLIC kd_core kd_warnings GTest::gtest PkgConfig::EBUR128)
target_compile_definitions(kd_test_support PUBLIC
    KD_TEST_BUNDLE_PATH="${KD_BUNDLE_PATH}"
    KD_TEST_HOST_PATH="${KD_HOST_PATH}"
    KD_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    KD_TEST_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources"
    KD_TEST_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/gui-snapshots"
    JUCE_STANDALONE_APPLICATION=1)

include(GoogleTest)

# kd_add_test_executable(NAME FOLDERS... [EXTRA_SOURCES files...] [LIBRARIES libs...])
# FOLDERS are searched recursively below tests/.
function(kd_add_test_executable name)
    cmake_parse_arguments(ARG "" "" "FOLDERS;EXTRA_SOURCES;LIBRARIES" ${ARGN})
    set(sources ${ARG_EXTRA_SOURCES})
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/tests/dsp/core/")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE kd_test_support ${ARG_LIBRARIES} GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# Processor-level tests that build chains and engines without the processor.
set(KD_STAGE_TESTS_FROM_PROCESSOR
    ${PROJECT_SOURCE_DIR}/tests/processor/ChainTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/processor/EngineTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/processor/PathOversamplerTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/processor/RealFftTest.cpp)

kd_add_test_executable(kd_stage_tests
    FOLDERS dsp effects vocoder analysis
    EXTRA_SOURCES ${KD_STAGE_TESTS_FROM_PROCESSOR})

if(KD_BUILD_GUI)
    file(GLOB KD_PROCESSOR_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/processor/*.cpp)
    list(REMOVE_ITEM KD_PROCESSOR_TEST_SOURCES ${KD_STAGE_TESTS_FROM_PROCESSOR})
    kd_add_test_executable(kd_tests
        FOLDERS state platform
        EXTRA_SOURCES ${KD_PROCESSOR_TEST_SOURCES}
        LIBRARIES kd_gui)
    if(KD_BUILD_HOST_TESTS)
        kd_add_test_executable(kd_host_tests FOLDERS host LIBRARIES kd_gui)
        add_dependencies(kd_host_tests KestrelDune_VST3 kd-host)
    endif()
    if(KD_BUILD_EDITOR_TESTS)
        kd_add_test_executable(kd_gui_tests FOLDERS gui LIBRARIES kd_gui)
        # The check that the editor's sources name parameters through the ID table reads them.
        target_compile_definitions(kd_gui_tests PRIVATE KD_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/source")
    endif()

    # Its tests load the built bundle or run kd-host.
    add_dependencies(kd_tests KestrelDune_VST3 kd-host)
endif()

# The DSP primitives' own tests: no JUCE, so the scalar build (KD_SIMD=OFF)
# can build and run them cheaply.
file(GLOB KD_DSP_CORE_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/dsp/core/*.cpp)
add_executable(kd_dsp_core_tests ${KD_DSP_CORE_TEST_SOURCES})
target_include_directories(kd_dsp_core_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(kd_dsp_core_tests PRIVATE kd_dsp_core kd_warnings GTest::gtest GTest::gtest_main)
gtest_discover_tests(kd_dsp_core_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "core." PROPERTIES TIMEOUT 120)
