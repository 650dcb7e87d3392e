# The VST3 plug-in. Only the entry point is compiled here; everything else
# comes from kd_gui, kd_core and kd_juce.

juce_add_plugin(KestrelDune
    PRODUCT_NAME "KestrelDune"
    PLUGIN_NAME "KestrelDune"
    COMPANY_NAME "Quillhaven"
    VERSION 0.9.0
    PLUGIN_MANUFACTURER_CODE QHVn
    PLUGIN_CODE KeD1
    FORMATS VST3
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD ${KD_COPY_PLUGIN})

target_sources(KestrelDune PRIVATE ${PROJECT_SOURCE_DIR}/source/plugin/PluginEntry.cpp)
# The framework's wrapper sources compile as they are, one file each.
set_target_properties(KestrelDune KestrelDune_VST3 PROPERTIES UNITY_BUILD OFF)
target_link_libraries(KestrelDune PUBLIC kd_gui kd_core PRIVATE kd_warnings)

set(KD_BUNDLE_PATH "$<GENEX_EVAL:$<TARGET_PROPERTY:KestrelDune_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
