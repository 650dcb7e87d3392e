# KD_SANITIZE: a list of sanitizers (for example "address,undefined") compiled
# into every target of this build, JUCE's library and the plug-in included.
# Meant for a build directory of its own (scripts/sanitize.sh makes build-asan).

set(KD_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined (empty: none)")

if(KD_SANITIZE)
    # Frame pointers for readable reports; every UBSan finding stops the program.
    add_compile_options(-fsanitize=${KD_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KD_SANITIZE})

    # The allocation-counting test replaces malloc and operator new, which the
    # sanitizers own in this build: leave both files out and report the test
    # as skipped instead.
    set_source_files_properties(
        ${PROJECT_SOURCE_DIR}/tests/support/AllocationCounter.cpp
        ${PROJECT_SOURCE_DIR}/tests/processor/AllocationTest.cpp
        PROPERTIES HEADER_FILE_ONLY TRUE)

    set(KD_SANITIZER_SKIPS ${CMAKE_BINARY_DIR}/generated/SanitizerSkips.cpp)
    file(WRITE ${KD_SANITIZER_SKIPS} [=[
#include <gtest/gtest.h>

TEST (AudioThread, processBlockNeverAllocates)
{
    GTEST_SKIP() << "allocation counting is off in the sanitizer build";
}
]=])

    function(kd_add_sanitizer_skips)
        if(TARGET kd_tests)
            target_sources(kd_tests PRIVATE ${KD_SANITIZER_SKIPS})
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kd_add_sanitizer_skips)
endif()
