# The plug-in: `Korvane` is the static library with all of our code (every test links it),
# `Korvane_VST3` the VST3 wrapper and bundle built on top of it.
juce_add_plugin(Korvane
    COMPANY_NAME "Tolvern"
    COMPANY_WEBSITE "https://www.tolvern.example/"
    COMPANY_EMAIL "support@tolvern.example"
    PRODUCT_NAME "Tolvern Korvane"
    PLUGIN_NAME "Tolvern Korvane"
    DESCRIPTION "Device, wall and space simulation"
    VERSION 1.1.4
    PLUGIN_MANUFACTURER_CODE Tvrn
    PLUGIN_CODE Krvn
    FORMATS VST3
    VST3_CATEGORIES Fx Reverb
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE KORVANE_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/source/*.cpp"
    "${PROJECT_SOURCE_DIR}/source/*.h")
target_sources(Korvane PRIVATE ${KORVANE_SOURCES})
target_include_directories(Korvane PUBLIC "${PROJECT_SOURCE_DIR}/source")

target_compile_definitions(Korvane PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    "kVstVersionString=\"VST 3.8.0\"")

target_link_libraries(Korvane
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        KorvaneBinaryData
        korvane_juce_options
        juce::juce_recommended_config_flags)
korvane_share_juce_usage(Korvane)

# FFTW's allocator is routed through FftwWorkBuffers in everything that links the plug-in's code; the
# undefined symbol pulls the wrappers out of the library even where nothing else of that file is used.
target_link_options(Korvane INTERFACE
    "LINKER:--wrap=fftwf_kernel_malloc,--wrap=fftwf_kernel_free,--undefined=__wrap_fftwf_kernel_malloc")

# Only the three module entry points leave the shared object.
set_target_properties(Korvane Korvane_VST3 PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

korvane_strict_warnings(Korvane)

get_target_property(KORVANE_VST3_BUNDLE Korvane_VST3 JUCE_PLUGIN_ARTEFACT_FILE)

# libstdc++ gives its template instances default visibility; the version script keeps them inside.
target_link_options(Korvane_VST3 PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map")
set_property(TARGET Korvane_VST3 APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/exports.map")
