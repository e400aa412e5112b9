# lander_version_resource(target description file_type): gives a Windows
# binary a version resource with the project's version (file_type: VFT_DLL
# or VFT_APP). Does nothing on other platforms.
if(WIN32)
  find_program(LANDER_WINDRES NAMES ${CMAKE_RC_COMPILER} windres)
  if(NOT LANDER_WINDRES)
    message(FATAL_ERROR "windres not found: the Windows binaries carry a version resource "
                        "(scripts/install-deps.sh --windows installs it)")
  endif()
endif()

function(lander_version_resource target description file_type)
  if(NOT WIN32)
    return()
  endif()
  set(RC_DESCRIPTION "${description}")
  set(RC_FILE_TYPE ${file_type})
  get_target_property(RC_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT RC_INTERNAL_NAME)
    set(RC_INTERNAL_NAME ${target})
  endif()
  if(file_type STREQUAL "VFT_DLL")
    set(RC_FILE_NAME ${RC_INTERNAL_NAME}.dll)
  else()
    set(RC_FILE_NAME ${RC_INTERNAL_NAME}.exe)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.res.o)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  # windres straight into an object the linker takes: the C and C++ options
  # of the targets are not windres options.
  add_custom_command(OUTPUT ${object}
    COMMAND ${LANDER_WINDRES} -O coff -i ${rc} -o ${object}
    DEPENDS ${rc} ${PROJECT_SOURCE_DIR}/cmake/version.rc.in
    COMMENT "Version resource of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${object})
endfunction()
