# nux_embed_resources(<target> <folder>)
# nux_embed_resources(<target> FILES <file>...)
#   Compiles files into <target>: at build time the host tool nuxembed turns
#   them into a generated source, added to the target, whose static table
#   registers them with NUX::OS::findResource (platform/os/osResource.h).
#   <folder> is a folder under resources/ (or an absolute folder), scanned
#   recursively; hidden files are skipped. The naming rule is in
#   resources/README.md. Editing an embedded file rebuilds only that source;
#   adding or removing one re-runs the configuration (CONFIGURE_DEPENDS).
#   Call it in the directory that creates <target>. A static library passes
#   the compiled table on to every binary that links it, so its resources are
#   not dropped by the linker.
function(nux_embed_resources target)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  if(ARG_FILES)
    set(files ${ARG_FILES})
    set(tag files)
  else()
    list(LENGTH ARG_UNPARSED_ARGUMENTS n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "nux_embed_resources(${target}): give one folder or FILES <file>...")
    endif()
    set(folder ${ARG_UNPARSED_ARGUMENTS})
    if(NOT IS_ABSOLUTE ${folder})
      set(folder ${CMAKE_SOURCE_DIR}/resources/${folder})
    endif()
    if(NOT IS_DIRECTORY ${folder})
      message(FATAL_ERROR "nux_embed_resources(${target}): no folder ${folder}")
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
    list(FILTER files EXCLUDE REGEX "/\\.[^/]*$")
    get_filename_component(tag ${folder} NAME)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "nux_embed_resources(${target}): the target has no sources of its own")
  endif()

  set(abs "")
  foreach(f ${files})
    get_filename_component(a ${f} ABSOLUTE)
    list(APPEND abs ${a})
  endforeach()
  list(SORT abs)

  # One generated source per call; the call count keeps several calls apart.
  get_property(count TARGET ${target} PROPERTY NUX_RESOURCE_CALLS)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR next "${count} + 1")
  set_property(TARGET ${target} PROPERTY NUX_RESOURCE_CALLS ${next})
  string(MAKE_C_IDENTIFIER "${tag}" tag)
  set(out ${CMAKE_BINARY_DIR}/generated/resources/${target}_${count}_${tag}.cpp)

  add_custom_command(
    OUTPUT ${out}
    COMMAND nuxembed ${out} ${abs}
    DEPENDS nuxembed ${abs}
    COMMENT "Embedding resources into ${target} (${tag})"
    VERBATIM)
  if(type STREQUAL "STATIC_LIBRARY")
    # A linker drops archive members nothing refers to, and the registration
    # is referred to by nothing: compile the table once as an object library
    # and hand its object to every binary that links the static library.
    set(obj ${target}_resources_${count})
    add_library(${obj} OBJECT ${out})
    target_link_libraries(${obj} PRIVATE nuxos)
    target_sources(${target} INTERFACE $<TARGET_OBJECTS:${obj}>)
    target_link_libraries(${target} INTERFACE nuxos)
  else()
    target_sources(${target} PRIVATE ${out})
    if(NOT target STREQUAL "nuxos")
      target_link_libraries(${target} PRIVATE nuxos)
    endif()
  endif()
endfunction()
