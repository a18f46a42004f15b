# Proves that the house check can fail: a small tree where the ground floor includes the document
# must be refused, naming the file and the header.
#
#   cmake -DSOURCE_DIR=<the project folder> -DWORK_DIR=<a scratch folder> -P cmake/CheckLayersSelfTest.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/document/include/document/document.h "#pragma once\n")
file(WRITE ${WORK_DIR}/core/include/core/geo.h "#pragma once\n")
file(WRITE ${WORK_DIR}/document/src/document.cpp "#include \"document/document.h\"\n#include \"core/geo.h\"\n")
file(WRITE ${WORK_DIR}/core/src/geo.cpp "#include \"core/geo.h\"\n  #  include <document/document.h>\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
file(REMOVE_RECURSE ${WORK_DIR})
if(result EQUAL 0 OR NOT output MATCHES "core/src/geo.cpp includes document/document.h from document, a floor above")
    message(FATAL_ERROR "The house check let an upward include through:\n${output}")
endif()
if(output MATCHES "document/src/document.cpp")
    message(FATAL_ERROR "The house check refused a downward include:\n${output}")
endif()
