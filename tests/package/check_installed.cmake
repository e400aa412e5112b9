# Installs the project the way a user would, then checks what arrived and
# flies the default scenario with the installed lander-sim, without --plugin.
#   MODE=install  cmake --install --strip into ROOT (the prefix is ROOT)
#   MODE=deb      cpack -G DEB into WORK/package, then dpkg-deb -x into ROOT
#                 (the prefix is ROOT/usr); skipped without dpkg-deb
# The checks: lander-sim, both plug-ins in their folders, the header and the
# man pages in place; every binary stripped; each plug-in's version string;
# the flight landed with the installed default plug-in and ends exactly as
# the build tree's flight of the same scenario.
foreach(var MODE BUILD_DIR CONFIG WORK BIN_DIR PLUGIN_DIR INCLUDE_DIR MAN_DIR MAN_PAGES
            VERSION READELF BUILT_SIM CMAKE_COMMAND_PATH CPACK_COMMAND_PATH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_installed: ${var} not set")
  endif()
endforeach()
set(ROOT ${WORK}/root)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run stage)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "check_installed: ${stage} failed (${status})\n${out}\n${err}")
  endif()
  set(stage_output "${out}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "install")
  run(install "${CMAKE_COMMAND_PATH}" --install "${BUILD_DIR}" --prefix "${ROOT}" --strip
      --config "${CONFIG}")
  set(prefix "${ROOT}")
elseif(MODE STREQUAL "deb")
  find_program(DPKG_DEB dpkg-deb)
  if(NOT DPKG_DEB)
    message(STATUS "SKIPPED: dpkg-deb not found, the Debian package is not built or installed")
    return()
  endif()
  run(cpack "${CPACK_COMMAND_PATH}" -G DEB -C "${CONFIG}" --config "${BUILD_DIR}/CPackConfig.cmake"
      -B "${WORK}/package")
  file(GLOB debs "${WORK}/package/*.deb")
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "check_installed: cpack made ${count} packages, not one: ${debs}")
  endif()
  run(unpack "${DPKG_DEB}" -x "${debs}" "${ROOT}")
  set(prefix "${ROOT}/usr")
else()
  message(FATAL_ERROR "check_installed: MODE is install or deb, not '${MODE}'")
endif()

set(sim "${prefix}/${BIN_DIR}/lander-sim")
set(default_plugin "${prefix}/${PLUGIN_DIR}/default/ai_interface.so")
set(optin_plugin "${prefix}/${PLUGIN_DIR}/optin/ai_interface.so")
set(expected "${sim}" "${default_plugin}" "${optin_plugin}"
    "${prefix}/${INCLUDE_DIR}/vestrolank/ai_interface.h")
foreach(page IN LISTS MAN_PAGES)
  list(APPEND expected "${prefix}/${MAN_DIR}/man1/${page}")
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "check_installed: ${file} was not installed")
  endif()
endforeach()

# Stripped: no static symbol table left.
foreach(binary "${sim}" "${default_plugin}" "${optin_plugin}")
  run("readelf ${binary}" "${READELF}" -S -W "${binary}")
  if(stage_output MATCHES "\\.symtab")
    message(FATAL_ERROR "check_installed: ${binary} is not stripped")
  endif()
endforeach()

# The version string, as `strings` finds it, naming each build's rules.
foreach(pair "default_plugin|design rules" "optin_plugin|opt-in rules")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 variable)
  list(GET pair 1 rules)
  set(text "vestrolank autopilot plug-in ${VERSION} (${rules})")
  file(STRINGS "${${variable}}" found REGEX "vestrolank autopilot plug-in")
  if(NOT found STREQUAL text)
    message(FATAL_ERROR "check_installed: ${${variable}} carries '${found}', not '${text}'")
  endif()
endforeach()

# The flight: no --plugin, so lander-sim finds its installed default plug-in.
run("installed flight" "${sim}" --json "${WORK}/installed.json")
run("build tree flight" "${BUILT_SIM}" --json "${WORK}/built.json")
file(READ "${WORK}/installed.json" installed)
file(READ "${WORK}/built.json" built)
string(JSON plugin_path GET "${installed}" plugin path)
file(REAL_PATH "${default_plugin}" default_real)
if(NOT plugin_path STREQUAL default_real)
  message(FATAL_ERROR "check_installed: the installed lander-sim flew ${plugin_path}, "
                      "not its installed default plug-in ${default_real}")
endif()
foreach(field outcome reason final steps time thrust_time touchdown)
  string(JSON a ERROR_VARIABLE missing GET "${installed}" ${field})
  string(JSON b ERROR_VARIABLE missing GET "${built}" ${field})
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "check_installed: '${field}' of the installed flight is ${a}, "
                        "of the build tree's ${b}")
  endif()
endforeach()
string(JSON outcome GET "${installed}" outcome)
message(STATUS "check_installed (${MODE}): the installed lander-sim flew ${plugin_path}: ${outcome}")
