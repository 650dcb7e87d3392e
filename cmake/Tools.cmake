# kd-host: our command-line VST3 host. It links kd_core so it can read the
# factory presets from the processor itself.

file(GLOB KD_HOST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/kd-host/*.cpp)
add_executable(kd-host ${KD_HOST_SOURCES})
# It includes the X headers, whose macros must not reach the other files.
set_source_files_properties(${PROJECT_SOURCE_DIR}/tools/kd-host/DesktopClick.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(kd-host PRIVATE kd_core kd_warnings)
target_compile_definitions(kd-host PRIVATE JUCE_STANDALONE_APPLICATION=1)
set(KD_HOST_PATH "$<TARGET_FILE:kd-host>")

# Integrated loudness of renders where libebur128 is there (not in the
# Windows cross-build); without it render prints no LUFS lines.
if(TARGET PkgConfig::KD_HOST_EBUR128)
    target_link_libraries(kd-host PRIVATE PkgConfig::KD_HOST_EBUR128)
    target_compile_definitions(kd-host PRIVATE KD_HOST_HAS_EBUR128=1)
else()
    target_compile_definitions(kd-host PRIVATE KD_HOST_HAS_EBUR128=0)
endif()

# breath-forest-train: trains the embedded breath model from windows it
# synthesises (espeak-ng speech, noise-burst breaths) and writes it as source.
# Run by hand; its output is committed. See tools/README.md.
file(GLOB KD_BREATH_FOREST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/breath-forest/*.cpp)
add_executable(breath-forest-train EXCLUDE_FROM_ALL ${KD_BREATH_FOREST_SOURCES})
target_link_libraries(breath-forest-train PRIVATE kd_core kd_warnings)
target_compile_definitions(breath-forest-train PRIVATE JUCE_STANDALONE_APPLICATION=1)
