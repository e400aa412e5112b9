# Fails unless the library's defined dynamic symbols are exactly the five
# entry points of the plug-in interface.
# Usage: cmake -DNM=<nm> -DLIBRARY=<path> -P check_exports.cmake
if(NOT NM OR NOT LIBRARY)
  message(FATAL_ERROR "NM and LIBRARY must be given")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

set(found "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    list(APPEND found "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT found)

set(expected Cleanup Get_AI_Name Init Set_Callback_Functions Tick)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "defined dynamic symbols are [${found}], expected [${expected}]\n${listing}")
endif()
message(STATUS "exports: ${found}")
