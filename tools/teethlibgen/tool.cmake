target_link_libraries(${NUX_TARGET} PRIVATE testing_fixtures pontica64)
# The library and the settings are written beside the executables at build time.
set(_teeth_stamp ${CMAKE_BINARY_DIR}/bin/teethLibrary/default/11.tlm)
add_custom_command(
  OUTPUT ${_teeth_stamp}
  COMMAND ${NUX_TARGET} ${CMAKE_BINARY_DIR}/bin
  DEPENDS ${NUX_TARGET}
  COMMENT "Writing the teeth library and the restoration settings"
  VERBATIM)
add_custom_target(teethLibraryData ALL DEPENDS ${_teeth_stamp})
