# KD_SANITIZE: a list of sanitizers (for example "address,undefined") compiled
# into every target of this build, JUCE's library and the plug-in included.
# Meant for a build directory of its own (scripts/sanitize.sh makes build-asan).

set(KD_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined (empty: none)")

if(KD_SANITIZE)
    # Frame pointers for readable reports; every UBSan finding stops the program.
    add_compile_options(-fsanitize=${KD_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KD_SANITIZE})

    # The allocation counter replaces malloc and operator new, which the
    # sanitizers own in this build: the tests that count skip instead.
    function(kd_turn_off_allocation_counting)
        if(TARGET kd_test_support)
            target_compile_definitions(kd_test_support PUBLIC KD_ALLOCATION_COUNTING=0)
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kd_turn_off_allocation_counting)
endif()
