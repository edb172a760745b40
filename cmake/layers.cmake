# The folders of both programs, lowest first, and for each the folders its
# files may include (in quotes) and its library links: one table for the
# designer and the simulator. The build checks every include against it
# before any library compiles (cmake/check_layers.cmake), and so does the
# layering test.
#
# The designer: format/, platform/ and values/ at the bottom, then ask/, then
# design/ and output/, driver/ on top.
set(MORVANE_DESIGNER_FOLDERS format platform values ask design output driver)

set(MORVANE_USES_format)
set(MORVANE_USES_platform)
set(MORVANE_USES_values format platform)
set(MORVANE_USES_ask platform values)
set(MORVANE_USES_design format platform values ask)
set(MORVANE_USES_output format platform values ask design)
set(MORVANE_USES_driver format platform values ask design output)

# The simulator's rooms, in the order a run passes through them, and the run
# itself (sim/: program.cc) on top. Each takes the circuit file's facts from
# format/; read/ and report/, which read and write files, and the run may
# also use platform/. None uses the designer's values/ or anything above it:
# their failures end morvane with its own report, which morvane-sim must
# never reach.
set(MORVANE_SIM_ROOMS sim/read sim/solve sim/trials sim/study sim/choose sim/report sim)

set(MORVANE_USES_sim/read format platform)
set(MORVANE_USES_sim/solve format sim/read)
set(MORVANE_USES_sim/trials format sim/read sim/solve)
set(MORVANE_USES_sim/study format sim/read sim/solve sim/trials)
set(MORVANE_USES_sim/choose format sim/read sim/solve sim/trials sim/study)
set(MORVANE_USES_sim/report format platform sim/read sim/solve sim/trials sim/study sim/choose)
set(MORVANE_USES_sim format platform sim/read sim/solve sim/trials sim/study sim/choose sim/report)

set(MORVANE_LAYERS ${MORVANE_DESIGNER_FOLDERS} ${MORVANE_SIM_ROOMS})

# Every header and source file under the table's top folders in the tree at
# `root`, subfolders included: the files the check reads.
function(morvane_layered_files out root)
  set(tops)
  foreach(folder ${MORVANE_LAYERS})
    string(REGEX REPLACE "/.*$" "" top "${folder}")
    list(APPEND tops ${top})
  endforeach()
  list(REMOVE_DUPLICATES tops)
  set(patterns)
  foreach(top ${tops})
    list(APPEND patterns ${root}/${top}/*.h ${root}/${top}/*.cc)
  endforeach()
  file(GLOB_RECURSE files ${ARGN} ${patterns})
  set(${out} ${files} PARENT_SCOPE)
endfunction()
