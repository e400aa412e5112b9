# Installs the plug-in from BUILD_DIR into PREFIX (inside the build tree),
# configures and builds the consumer project against it, runs it and
# requires the plug-in's name. Each stage's failure names the stage.
foreach(var BUILD_DIR PREFIX WORK SOURCE_DIR EXPECTED_NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_consumer: ${var} not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}" "${WORK}")

function(run stage)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "run_consumer: ${stage} failed (${status})\n${out}\n${err}")
  endif()
  set(stage_output "${out}" PARENT_SCOPE)
endfunction()

run(install "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    --component ai_interface)
run(configure "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
run(build "${CMAKE_COMMAND}" --build "${WORK}")
run(run "${WORK}/consumer")
string(STRIP "${stage_output}" name)
if(NOT name STREQUAL EXPECTED_NAME)
  message(FATAL_ERROR "run_consumer: the installed plug-in answered '${name}', not '${EXPECTED_NAME}'")
endif()
message(STATUS "run_consumer: installed plug-in answered '${name}'")
