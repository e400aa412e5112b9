# The simulator's two header-only libraries, CLI11 and nlohmann/json, for a
# cross build. Debian installs them under /usr/include, which the cross
# toolchain does not search, and their own CMake package files would put all
# of /usr/include on the include path, where the host's C library headers
# clash with the target's. So an include folder in the build tree holds only
# these two header trees (symbolic links, copies where links are impossible),
# and the targets the simulator links are defined on it.
#
# LANDER_HOST_INCLUDE_DIR names the folder that holds CLI/ and nlohmann/.

set(LANDER_HOST_INCLUDE_DIR "/usr/include" CACHE PATH
    "host folder holding the header-only CLI/ and nlohmann/ trees for the cross build")

set(_lander_cross_include "${CMAKE_BINARY_DIR}/cross-include")
file(MAKE_DIRECTORY "${_lander_cross_include}")

foreach(_lander_tree IN ITEMS CLI nlohmann)
  set(_lander_from "${LANDER_HOST_INCLUDE_DIR}/${_lander_tree}")
  set(_lander_to "${_lander_cross_include}/${_lander_tree}")
  if(NOT IS_DIRECTORY "${_lander_from}")
    message(FATAL_ERROR "cross build: ${_lander_from} not found; install the Debian packages "
                        "libcli11-dev and nlohmann-json3-dev, or set LANDER_HOST_INCLUDE_DIR")
  endif()
  # A link left by an earlier configure with another source folder is renamed
  # to the present one (file(REMOVE) deletes the link, never what it names).
  if(IS_SYMLINK "${_lander_to}")
    file(READ_SYMLINK "${_lander_to}" _lander_old)
    if(NOT _lander_old STREQUAL _lander_from)
      file(REMOVE "${_lander_to}")
    endif()
  endif()
  if(NOT EXISTS "${_lander_to}")
    file(CREATE_LINK "${_lander_from}" "${_lander_to}" COPY_ON_ERROR SYMBOLIC)
  endif()
endforeach()

if(NOT EXISTS "${_lander_cross_include}/CLI/CLI.hpp")
  message(FATAL_ERROR "cross build: ${_lander_cross_include}/CLI/CLI.hpp missing")
endif()
if(NOT EXISTS "${_lander_cross_include}/nlohmann/json.hpp")
  message(FATAL_ERROR "cross build: ${_lander_cross_include}/nlohmann/json.hpp missing")
endif()

if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_lander_cross_include}")
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_lander_cross_include}")
endif()
