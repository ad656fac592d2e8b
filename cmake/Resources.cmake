# Every file in resources/ is embedded; the build never runs the generators.
file(GLOB KORVANE_RESOURCE_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/*")
list(SORT KORVANE_RESOURCE_FILES)

juce_add_binary_data(KorvaneBinaryData
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${KORVANE_RESOURCE_FILES})

set_target_properties(KorvaneBinaryData PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# JUCE's rule depends only on its input list: a changed resource must regenerate the data too.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_KorvaneBinaryData/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${KORVANE_RESOURCE_FILES})
