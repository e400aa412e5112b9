# No arrow back up: a source file may include headers of its own folder and
# of the folders below it, never of a folder above it. The order is written
# here once, top first, for the simulator and for the plug-in.
#   cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
# Fails naming every offending file and line; a source file outside the
# declared folders fails too, so a new folder has to take its place here.
cmake_minimum_required(VERSION 3.25)

set(sim_layers cli evaluation render process flight scenarios base)
set(plugin_layers host planner costfield touchdown terrain overlay common include)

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
message(STATUS "No include points up the folder order in sim/ or plugin/")
