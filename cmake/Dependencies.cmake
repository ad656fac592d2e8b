# Debian's JUCE 7.0.5 is built without its bundled codecs: the system libraries are linked here.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg libpng libjpeg)

# The VST3 SDK headers that JUCE bundles, for the checks that talk to the bundle without JUCE in between.
set(KORVANE_VST3_SDK "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The convolution runs its FFTs on FFTW; the static single-precision library is position independent on Debian.
find_library(KORVANE_FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)

add_library(korvane_juce_options INTERFACE)
target_compile_definitions(korvane_juce_options INTERFACE
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(korvane_juce_options INTERFACE PkgConfig::KORVANE_CODECS ${KORVANE_FFTW3F_STATIC})

# JUCE modules compile into the library that links them; whoever links that library takes
# the modules' include paths and definitions from it instead of compiling them again.
function(korvane_share_juce_usage target)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()
