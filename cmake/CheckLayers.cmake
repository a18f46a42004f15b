# Checks that every include of one of the project's own headers points down the house: a file may use
# the headers of its own floor and of the floors below, never those of a floor above.
#
#   cmake -DSOURCE_DIR=<the project folder> -P cmake/CheckLayers.cmake
#
# A header is known by the folder that provides it: "<name>/..." comes from the folder that has
# "include/<name>/", "lodex.h" from lodex.

# The floors, bottom up; folders on one line share a floor. A file belongs to the floor of the
# top-level folder that holds it, except that every file under a "ui" folder (the windows, which
# use the document) belongs to the windows floor.
set(PICTRAIL_FLOORS
    "testsupport cmdline"
    "lodex"
    "core"
    "store"
    "logger photo"
    "export"
    "mapview charts flickr"
    "document"
    "ui"
    "app bench")

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckLayers: set SOURCE_DIR to the project folder")
endif()

set(floor 0)
set(top_folders "")
foreach(line IN LISTS PICTRAIL_FLOORS)
    string(REPLACE " " ";" names "${line}")
    foreach(name IN LISTS names)
        set(floor_of_${name} ${floor})
        if(NOT name STREQUAL "ui")
            list(APPEND top_folders ${name})
        endif()
    endforeach()
    math(EXPR floor "${floor} + 1")
endforeach()

# floor_of_path(<path relative to SOURCE_DIR> <out>)
function(floor_of_path path out)
    if(path MATCHES "(^|/)ui/")
        set(${out} ${floor_of_ui} PARENT_SCOPE)
        return()
    endif()
    string(REGEX REPLACE "/.*" "" top "${path}")
    if(NOT DEFINED floor_of_${top})
        message(FATAL_ERROR "CheckLayers: the folder '${top}' is on no floor; add it to PICTRAIL_FLOORS")
    endif()
    set(${out} ${floor_of_${top}} PARENT_SCOPE)
endfunction()

# Every folder with sources must stand on a floor, so that a new subsystem is placed when it arrives.
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND NOT entry MATCHES "^(build.*|\\..*)$")
        file(GLOB_RECURSE sources ${SOURCE_DIR}/${entry}/*.cpp ${SOURCE_DIR}/${entry}/*.h)
        if(sources)
            floor_of_path("${entry}/" ignored)
        endif()
    endif()
endforeach()

# The providers of the headers.
set(sources "")
foreach(top IN LISTS top_folders)
    if(IS_DIRECTORY ${SOURCE_DIR}/${top})
        file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*)
        foreach(path IN LISTS found)
            if(IS_DIRECTORY ${SOURCE_DIR}/${path})
                if(path MATCHES "^(.+)/include/([^/]+)$")
                    set(provider_of_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
                endif()
            elseif(path MATCHES "\\.(c|cpp|h)$")
                list(APPEND sources ${path})
            endif()
        endforeach()
    endif()
endforeach()
set(provider_of_lodex.h lodex)

set(faults "")
foreach(source IN LISTS sources)
    floor_of_path(${source} source_floor)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
        string(REGEX REPLACE "/.*" "" name "${header}")
        if(DEFINED provider_of_${name})
            floor_of_path("${provider_of_${name}}/include/" header_floor)
            if(header_floor GREATER source_floor)
                list(APPEND faults "${source} includes ${header} from ${provider_of_${name}}, a floor above")
            endif()
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes that point up the house:\n  ${text}")
endif()
list(LENGTH sources checked)
message(STATUS "Every include of ${checked} files points down the house")
