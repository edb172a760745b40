# Run as `cmake -DCHECK=<check_layers.cmake> -DTREE=<empty folder> -P ...`:
# plants a small tree with includes the table forbids beside ones it allows,
# in each program, and expects the layering check to fail naming every
# forbidden one and none of the others.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${TREE})

# file, the line it holds, whether the check must refuse it
set(plants
    "values/goes_up.h|#include \"ask/ask.h\"|refused"
    "output/beside.cc|#include \"design/stage_design.h\"|allowed"
    "format/uses_platform.h|#include \"platform/console.h\"|refused"
    "sim/read/goes_up.h|#include \"sim/study/analysis.h\"|refused"
    "sim/choose/designer.cc|#include \"values/decade.h\"|refused"
    "sim/solve/platform.cc|  #  include \"platform/utf8.h\"|refused"
    "sim/report/platform.cc|#include \"platform/utf8.h\"|allowed"
    "sim/study/below.cc|#include \"sim/trials/monte_carlo.h\"|allowed"
    "sim/study/format.cc|#include \"format/blocks.h\"|allowed"
    "sim/study/bare.cc|#include \"analysis.h\"|refused"
    "sim/newroom/room.cc|#include \"format/blocks.h\"|refused"
    "driver/system.cc|#include <sim/read/circuit.h>|allowed")
foreach(plant ${plants})
  string(REPLACE "|" ";" fields "${plant}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  file(WRITE ${TREE}/${file} "// planted\n${line}\n")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${TREE} -P ${CHECK}
                RESULT_VARIABLE status ERROR_VARIABLE report OUTPUT_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes")
endif()
set(faults "")
foreach(plant ${plants})
  string(REPLACE "|" ";" fields "${plant}")
  list(GET fields 0 file)
  list(GET fields 2 expected)
  string(FIND "${report}" "  ${file}:" at)
  if(expected STREQUAL "refused" AND at EQUAL -1)
    string(APPEND faults "  not refused: ${file}\n")
  elseif(expected STREQUAL "allowed" AND NOT at EQUAL -1)
    string(APPEND faults "  refused though allowed: ${file}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "the layering check judged the planted tree wrongly:\n${faults}"
                      "its report:\n${report}")
endif()
file(REMOVE_RECURSE ${TREE})
