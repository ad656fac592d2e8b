# Strict warnings for our own sources only; JUCE's module sources keep their defaults.
function(korvane_strict_warnings)
    foreach(target IN LISTS ARGN)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "^${PROJECT_SOURCE_DIR}/(source|tests|tools)/")
                set_property(SOURCE "${source}" TARGET_DIRECTORY ${target}
                             APPEND PROPERTY COMPILE_OPTIONS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
            endif()
        endforeach()
    endforeach()
endfunction()
