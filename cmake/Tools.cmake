# kd-host: our command-line VST3 host.

file(GLOB KD_HOST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/kd-host/*.cpp)
add_executable(kd-host ${KD_HOST_SOURCES})
target_link_libraries(kd-host PRIVATE kd_juce kd_warnings)
target_compile_definitions(kd-host PRIVATE JUCE_STANDALONE_APPLICATION=1)
