target_link_libraries(${NUX_TARGET} PRIVATE nux3d64 nuxos)
# The "idealarch" folder of the plane tool box's ideal arches beside the
# executables, made at build time.
set(idealArchFolder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/idealarch)
add_custom_command(
  OUTPUT ${idealArchFolder}/idealarch.nxm
  COMMAND ${NUX_TARGET} ${idealArchFolder}
  DEPENDS ${NUX_TARGET}
  COMMENT "Generating the ideal-arch folder"
  VERBATIM)
add_custom_target(idealArches ALL DEPENDS ${idealArchFolder}/idealarch.nxm)
