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
