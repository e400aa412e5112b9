# No arrow back up: a source file may include headers of its own folder and
# of the folders below it, never of a folder above it. The order is written
# here once, top first, for the simulator and for the plug-in.
#   cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
# Fails naming every offending file and line; a source file outside the
# declared folders fails too, so a new folder has to take its place here.
#
# Between the trees: the benchmarks and fuzz targets (bench/, fuzz/) sit on
# top of both and may include either, and the tests' helpers; nothing in
# sim/ or plugin/ includes them or the tests. The simulator loads the
# plug-in at run time and sees it only through its interface header
# (plugin/include); the plug-in includes nothing of the simulator. Both may
# use the assertion macro and the portable maths. The opt-in builds
# (plugin-optin/, plugin-optin-first/ in the build tree) are the same
# plugin/ sources with other switches, so plugin/ covers them, the includes
# of every switched-off branch as well.
cmake_minimum_required(VERSION 3.25)

set(sim_layers cli evaluation render process flight scenarios base)
set(plugin_layers host planner costfield touchdown terrain overlay common include)

# Where a header that is not in the including tree's own folders may be
# found, in this order, and which of these places each tree may include.
set(other_homes plugin/include plugin sim bench fuzz tests/sim assertions portable_math)
set(sim_may_include plugin/include assertions portable_math)
set(plugin_may_include assertions portable_math)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: pass -DSOURCE_DIR=<repository>")
endif()

set(problems "")

# The folder `header` (as written in an include line of a file in
# `own_folder`) belongs to, or "" when it lies outside `root` (a library's
# or the plug-in's interface header, a system header).
function(header_folder root own_folder header layers out)
  string(REGEX MATCH "^[^/]+" first "${header}")
  if(header MATCHES "/" AND first IN_LIST layers)
    set(${out} "${first}" PARENT_SCOPE)
    return()
  endif()
  if(EXISTS "${root}/${own_folder}/${header}")
    set(${out} "${own_folder}" PARENT_SCOPE)
    return()
  endif()
  foreach(layer IN LISTS layers)
    if(EXISTS "${root}/${layer}/${header}")
      set(${out} "${layer}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The place among `other_homes` that holds `header`, or "" when none does
# (a system or library header).
function(other_home header out)
  foreach(home IN LISTS other_homes)
    if(EXISTS "${SOURCE_DIR}/${home}/${header}")
      set(${out} "${home}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(check_tree name layers)
  set(root "${SOURCE_DIR}/${name}")
  string(REPLACE ";" " > " order "${layers}")
  file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/*.h" "${root}/*.c" "${root}/*.cpp")
  list(SORT sources)
  set(found "")
  foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT source MATCHES "/" OR NOT folder IN_LIST layers)
      list(APPEND found "${name}/${source}: not in one of the folders ${order}")
      continue()
    endif()
    list(FIND layers "${folder}" own_rank)
    file(READ "${root}/${source}" text)
    # One list element per line: characters that mean something to CMake
    # lists are neutralised first.
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REPLACE "\\" "/" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      header_folder("${root}" "${folder}" "${header}" "${layers}" included)
      if(included STREQUAL "")
        other_home("${header}" home)
        if(NOT home STREQUAL "" AND NOT home IN_LIST ${name}_may_include)
          string(REPLACE ";" ", " allowed "${${name}_may_include}")
          list(APPEND found "${name}/${source}:${number}: includes \"${header}\" of ${home}/, but outside its own folders ${name}/ may include only ${allowed}")
        endif()
        continue()
      endif()
      list(FIND layers "${included}" included_rank)
      if(included_rank LESS own_rank)
        list(APPEND found "${name}/${source}:${number}: ${folder} includes \"${header}\" of ${included}, which is above it (${order})")
      endif()
    endforeach()
  endforeach()
  set(problems ${problems} ${found} PARENT_SCOPE)
endfunction()

check_tree(sim "${sim_layers}")
check_tree(plugin "${plugin_layers}")

if(problems)
  list(LENGTH problems count)
  string(REPLACE ";" "\n" report "${problems}")
  message(FATAL_ERROR "${count} include(s) against the folder order:\n${report}")
endif()
message(STATUS "No include points up the folder order in sim/ or plugin/, nor across the trees")
