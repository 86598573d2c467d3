target_link_libraries(${NUX_TARGET} PRIVATE attachments Freetype::Freetype)
# The "attachment" shape folder beside the executables, with the label
# glyphs in "attachment/label3D" raised from a DejaVu font (package
# fonts-dejavu-core), made at build time.
find_file(NUX_LABEL_FONT DejaVuSans-Bold.ttf
  PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu /usr/share/fonts/TTF
  REQUIRED)
set(attachmentFolder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/attachment)
add_custom_command(
  OUTPUT ${attachmentFolder}/Rectangular\ 3x2.am ${attachmentFolder}/label3D/A.am
  COMMAND ${NUX_TARGET} ${attachmentFolder} ${NUX_LABEL_FONT}
  DEPENDS ${NUX_TARGET} ${NUX_LABEL_FONT}
  COMMENT "Generating the attachment shape folder"
  VERBATIM)
add_custom_target(attachmentShapes ALL DEPENDS ${attachmentFolder}/Rectangular\ 3x2.am ${attachmentFolder}/label3D/A.am)
