target_link_libraries(${NUX_TARGET} PRIVATE attachments)
# The "attachment" shape folder beside the executables, with the label
# glyphs in "attachment/label3D", made at build time.
set(attachmentFolder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/attachment)
add_custom_command(
  OUTPUT ${attachmentFolder}/Rectangular\ 3x2.am ${attachmentFolder}/label3D/A.am
  COMMAND ${NUX_TARGET} ${attachmentFolder}
  DEPENDS ${NUX_TARGET}
  COMMENT "Generating the attachment shape folder"
  VERBATIM)
add_custom_target(attachmentShapes ALL DEPENDS ${attachmentFolder}/Rectangular\ 3x2.am ${attachmentFolder}/label3D/A.am)
