# The JUCE modules, compiled once into one static library that the plug-in, the
# host tool and the tests all link. Its include directories and compile
# definitions are re-exported so every consumer sees the same configuration.

set(KD_JUCE_MODULES juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_core juce_data_structures juce_dsp juce_events juce_graphics juce_gui_basics juce_gui_extra)

add_library(kd_juce STATIC)
# Each module is one large translation unit already.
set_target_properties(kd_juce PROPERTIES UNITY_BUILD OFF)

# KD_PREBUILT_JUCE names a libkd_juce.a that another build tree compiled from
# the same configuration (the Release tree of scripts/test.sh): the module
# sources are then not compiled here and that archive is linked instead. The
# scalar and sanitizer steps use it, so CI compiles the framework once for
# them all (the sanitizer step's framework code is then not instrumented; our
# own code is).
set(KD_PREBUILT_JUCE "" CACHE FILEPATH "A libkd_juce.a of the same configuration to link instead of compiling the framework")
if(KD_PREBUILT_JUCE)
    foreach(module IN LISTS KD_JUCE_MODULES)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
        if(module_sources)
            set_source_files_properties(${module_sources} TARGET_DIRECTORY kd_juce PROPERTIES HEADER_FILE_ONLY ON)
        endif()
    endforeach()
    # First on the link line, before the libraries it needs.
    target_link_libraries(kd_juce PUBLIC "${KD_PREBUILT_JUCE}")
endif()

list(TRANSFORM KD_JUCE_MODULES PREPEND juce:: OUTPUT_VARIABLE KD_JUCE_MODULE_TARGETS)
target_link_libraries(kd_juce
    PRIVATE
        ${KD_JUCE_MODULE_TARGETS}
    PUBLIC
        Threads::Threads
        ${CMAKE_DL_LIBS})

target_compile_definitions(kd_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# FLAC and Ogg Vorbis come from the system's libraries on Linux and from the
# static mingw builds on Windows. The framework's own MP3 decoder needs no
# library. Windows also has the system's Windows Media reader, behind the
# framework's Windows Media format, whose code the framework leaves out of
# MinGW builds: source/platform/WindowsMediaFormat.cpp compiles it here.
if(WIN32)
    target_link_libraries(kd_juce PUBLIC kd_windows_codecs)
    target_sources(kd_juce PRIVATE ${PROJECT_SOURCE_DIR}/source/platform/WindowsMediaFormat.cpp)
else()
    target_link_libraries(kd_juce PUBLIC PkgConfig::KD_CODECS)
endif()

target_include_directories(kd_juce
    INTERFACE $<TARGET_PROPERTY:kd_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(kd_juce
    INTERFACE $<TARGET_PROPERTY:kd_juce,COMPILE_DEFINITIONS>)

# JUCE's own sources warn under GCC 12; they are not ours to fix.
target_compile_options(kd_juce PRIVATE -w)

# The framework's GIF decoder indexes its code table at -2 while it decodes the
# built-in dragging-hand cursor, which every drag that shows that cursor hits.
# It is the framework's own code, so the sanitizer build leaves the bounds check
# out of that one module instead of stopping every test that drags.
if(KD_SANITIZE)
    get_target_property(kd_juce_graphics_sources juce::juce_graphics INTERFACE_SOURCES)
    foreach(source IN LISTS kd_juce_graphics_sources)
        if(source MATCHES "juce_graphics\\.cpp$")
            set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=bounds")
        endif()
    endforeach()
endif()
