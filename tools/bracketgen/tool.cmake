target_link_libraries(${NUX_TARGET} PRIVATE attachments)
# The "brackets" library folder beside the executables, made at build time.
set(bracketsFolder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/brackets)
add_custom_command(
  OUTPUT ${bracketsFolder}/Nux/Twin018/bracketsLibraryDescriptor.xml
  COMMAND ${NUX_TARGET} ${bracketsFolder}
  DEPENDS ${NUX_TARGET}
  COMMENT "Generating the brackets library folder"
  VERBATIM)
add_custom_target(bracketsLibrary ALL DEPENDS ${bracketsFolder}/Nux/Twin018/bracketsLibraryDescriptor.xml)
