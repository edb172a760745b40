# Run as `cmake -DNM=<nm> -DDESIGNER=<morvane> -DSIMULATOR=<morvane-sim> -P ...`:
# morvane-sim must hold no code that raises or catches the designer's
# FatalError, which is no std::exception: one escaping a run would end
# morvane-sim without a message. Raising it needs its type's run-time
# information and the designer's precondition path, so a program that can
# holds their symbols; morvane, which can, shows that the look finds them.
cmake_minimum_required(VERSION 3.20)
set(symbols
    _ZTIN7morvane10FatalErrorE            # typeinfo for morvane::FatalError
    _ZN7morvane17BreakPreconditionEPKc)   # morvane::BreakPrecondition(char const*)

function(symbols_of program out)
  execute_process(COMMAND ${NM} ${program} RESULT_VARIABLE status OUTPUT_VARIABLE listing
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${program} failed: ${error}")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

symbols_of(${DESIGNER} designer)
symbols_of(${SIMULATOR} simulator)
foreach(symbol ${symbols})
  string(FIND "${designer}" " ${symbol}\n" in_designer)
  string(FIND "${simulator}" " ${symbol}\n" in_simulator)
  if(in_designer EQUAL -1)
    message(FATAL_ERROR "morvane holds no ${symbol}: the look cannot find what it looks for")
  endif()
  if(NOT in_simulator EQUAL -1)
    message(FATAL_ERROR "morvane-sim holds ${symbol}: code that can raise the designer's "
                        "FatalError reached it (a sim room using values/, or a platform/ "
                        "function with a precondition)")
  endif()
endforeach()
