# kd_dsp_core: the DSP primitives every stage shares (lane type, biquads,
# tanh, dB, one-pole). Free of JUCE, and the only code that includes SIMD
# intrinsics; KD_SIMD chooses between the SSE2 lanes and their scalar twin.
file(GLOB KD_DSP_CORE_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/source/dsp/core/*.cpp
    ${PROJECT_SOURCE_DIR}/source/dsp/core/*.h)
add_library(kd_dsp_core STATIC ${KD_DSP_CORE_SOURCES})
target_include_directories(kd_dsp_core PUBLIC ${PROJECT_SOURCE_DIR}/source)
target_link_libraries(kd_dsp_core PRIVATE kd_warnings)
target_compile_definitions(kd_dsp_core PUBLIC KD_SIMD=$<BOOL:${KD_SIMD}>)

# kd_core: all processing, state and analysis code, without GUI types. The
# plug-in and the tests link it. The plug-in entry point stays out so tests
# can create the processor directly, and the editor is in kd_gui
# (cmake/GuiLibrary.cmake).

file(GLOB_RECURSE KD_CORE_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/source/*.cpp
    ${PROJECT_SOURCE_DIR}/source/*.h)
list(FILTER KD_CORE_SOURCES EXCLUDE REGEX "/source/(plugin|gui|dsp/core)/")
# The framework's own Windows Media code belongs to the framework library
# (cmake/JuceLibrary.cmake).
list(FILTER KD_CORE_SOURCES EXCLUDE REGEX "/source/platform/WindowsMediaFormat\\.cpp$")

add_library(kd_core STATIC ${KD_CORE_SOURCES})
# The breath model's tables are generated, one large file of plain arrays:
# compiled alone, so their names stay out of the other files' batches.
set_source_files_properties(${PROJECT_SOURCE_DIR}/source/analysis/BreathForestTables.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(kd_core PUBLIC ${PROJECT_SOURCE_DIR}/source)
target_link_libraries(kd_core PUBLIC kd_juce kd_dsp_core PRIVATE kd_warnings)
target_compile_definitions(kd_core PUBLIC
    KD_VERSION_STRING="${PROJECT_VERSION}")
