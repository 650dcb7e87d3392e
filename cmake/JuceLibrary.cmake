# The JUCE modules, compiled once into one static library that the plug-in, the
# host tool and the tests all link. Its include directories and compile
# definitions are re-exported so every consumer sees the same configuration.

add_library(kd_juce STATIC)
# Each module is one large translation unit already.
set_target_properties(kd_juce PROPERTIES UNITY_BUILD OFF)

target_link_libraries(kd_juce
    PRIVATE
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_core
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        Threads::Threads
        ${CMAKE_DL_LIBS})

target_compile_definitions(kd_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The Windows cross-build has no FLAC or Ogg Vorbis libraries.
if(WIN32)
    target_link_libraries(kd_juce PUBLIC kd_windows_codecs)
    target_compile_definitions(kd_juce PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
else()
    target_link_libraries(kd_juce PUBLIC PkgConfig::KD_CODECS)
    target_compile_definitions(kd_juce PUBLIC JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1)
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
