# kd_gui: the editor and its foundation (look-and-feel, fonts, painters,
# controls), with the fonts and images compiled in as binary data.
#
# The processor's createEditor is defined here, so kd_core and kd_gui need
# each other: kd_core names kd_gui in its link interface and CMake repeats
# the two static libraries on the link line. Whatever links kd_core gets the
# editor with it.

juce_add_binary_data(kd_resources
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES
        ${PROJECT_SOURCE_DIR}/resources/fonts/SpaceGrotesk-Bold.ttf
        ${PROJECT_SOURCE_DIR}/resources/fonts/SpaceGrotesk-Medium.ttf
        ${PROJECT_SOURCE_DIR}/resources/fonts/SpaceMono-Regular.ttf
        ${PROJECT_SOURCE_DIR}/resources/fonts/SpaceMono-Bold.ttf
        ${PROJECT_SOURCE_DIR}/resources/fonts/DancingScript-Regular.otf
        ${PROJECT_SOURCE_DIR}/resources/images/QHV_color_symbol.png
        ${PROJECT_SOURCE_DIR}/resources/images/QHV_cat_headphones.png)

# The bundle must not export BinaryData's symbols.
set_target_properties(kd_resources PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)

file(GLOB_RECURSE KD_GUI_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/source/gui/*.cpp
    ${PROJECT_SOURCE_DIR}/source/gui/*.h)

add_library(kd_gui STATIC ${KD_GUI_SOURCES})
target_link_libraries(kd_gui PUBLIC kd_core PRIVATE kd_resources kd_warnings)
target_link_libraries(kd_core INTERFACE kd_gui)
