# Standard headers most of the project's units include, parsed once per
# library into a precompiled header (nux_precompile). Only standard headers:
# a change to the project's own headers never rebuilds it.
set(NUX_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib>
    <cstring> <deque> <filesystem> <fstream> <functional> <iostream> <limits> <list>
    <map> <memory> <mutex> <set> <sstream> <string> <thread> <unordered_map>
    <utility> <vector>)
# ccache caches units that use a precompiled header only when told that the
# header's macros and time stamps may be trusted.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(NUX_PCH_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# nux_precompile(target): the target's units include NUX_PCH_HEADERS from its
# own precompiled header (its own, as the libraries' flags differ: CGAL's
# -frounding-math, OpenMP). Below eight units the header costs more than it
# saves.
function(nux_precompile target)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH srcs n)
  if(n LESS 8)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${NUX_PCH_HEADERS})
  if(NUX_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${NUX_PCH_LAUNCHER}")
  endif()
endfunction()

# nux_component(name KIND folder [DEPS ...] [EXCLUDE subfolder ...])
#   Declares one deliverable from every .cpp under its folder (globbed, so new
#   sources need no edit here). A folder without sources yet yields an
#   INTERFACE target of the same name, so the dependency arrows hold from the
#   start. An optional <folder>/component.cmake is included afterwards for
#   target-specific settings; it sees NUX_TARGET and NUX_HAS_SOURCES.
function(nux_component name kind folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  # EXCLUDE: sub-folders that are components of their own.
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/${sub}/")
  endforeach()
  set(NUX_TARGET ${name})
  if(srcs)
    add_library(${name} ${kind} ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    nux_precompile(${name})
    set(NUX_HAS_SOURCES TRUE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    set(NUX_HAS_SOURCES FALSE)
  endif()
  set_property(GLOBAL APPEND PROPERTY NUX_COMPONENTS ${name})
  set_property(GLOBAL PROPERTY NUX_COMPONENT_${name}_HAS_SOURCES ${NUX_HAS_SOURCES})
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/component.cmake)
    include(${CMAKE_SOURCE_DIR}/${folder}/component.cmake)
  endif()
endfunction()

# Links a library to a component whatever its kind (PUBLIC or INTERFACE).
function(nux_link name)
  get_property(has GLOBAL PROPERTY NUX_COMPONENT_${name}_HAS_SOURCES)
  if(has)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Same, but kept out of the component's users (PRIVATE when it has sources).
function(nux_link_private name)
  get_property(has GLOBAL PROPERTY NUX_COMPONENT_${name}_HAS_SOURCES)
  if(has)
    target_link_libraries(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# nux_program(name folder DEPS ...): the executable from <folder>/*.cpp.
function(nux_program name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  # Everything but main.cpp goes into a shell library so tests link it too.
  if(srcs)
    add_library(${name}_shell STATIC ${srcs})
    target_include_directories(${name}_shell PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_shell PUBLIC ${ARG_DEPS})
    nux_precompile(${name}_shell)
  else()
    add_library(${name}_shell INTERFACE)
    target_include_directories(${name}_shell INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_shell INTERFACE ${ARG_DEPS})
  endif()
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${folder}/main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_shell)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/component.cmake)
    set(NUX_TARGET ${name})
    include(${CMAKE_SOURCE_DIR}/${folder}/component.cmake)
  endif()
endfunction()
