# Run as `cmake -DSOURCE_DIR=<tree> -P check_layers.cmake`: fails when a file
# in one of the folders of cmake/layers.cmake includes, in quotes, anything
# but its own folder and the folders the table lets it use, when a file lies
# in a folder the table does not name, or when the table itself lets a
# folder use one above it.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(faults "")

set(below)
foreach(folder ${MORVANE_LAYERS})
  foreach(used ${MORVANE_USES_${folder}})
    if(NOT used IN_LIST below)
      string(APPEND faults "  the table lets ${folder}/ use ${used}/, which is not below it\n")
    endif()
  endforeach()
  list(APPEND below ${folder})
endforeach()

morvane_layered_files(files ${SOURCE_DIR})
foreach(file ${files})
  file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
  get_filename_component(folder ${where} DIRECTORY)
  if(NOT folder IN_LIST MORVANE_LAYERS)
    string(APPEND faults "  ${where}: ${folder}/ is in no layer of cmake/layers.cmake\n")
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    get_filename_component(used "${included}" DIRECTORY)
    if(NOT used STREQUAL folder AND NOT used IN_LIST MORVANE_USES_${folder})
      string(REPLACE ";" " " allowed "${MORVANE_USES_${folder}}")
      string(APPEND faults "  ${where}: \"${included}\" (${folder}/ may use: ${allowed})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes against the layering:\n${faults}")
endif()
