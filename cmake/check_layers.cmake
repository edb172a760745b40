# Run as `cmake -DSOURCE_DIR=<tree> -P check_layers.cmake`: fails when a file in
# one of the designer's folders includes, in quotes, anything but its own
# folder and the folders below it.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(faults "")
foreach(folder ${MORVANE_LAYERS})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cc)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      string(REGEX MATCH "^[^/]+/" top "${included}")
      string(REGEX REPLACE "/$" "" top "${top}")
      if(NOT top STREQUAL folder AND NOT top IN_LIST MORVANE_USES_${folder})
        file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
        string(APPEND faults "  ${where}: \"${included}\" (${folder}/ may use: "
                             "${MORVANE_USES_${folder}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes against the layering:\n${faults}")
endif()
