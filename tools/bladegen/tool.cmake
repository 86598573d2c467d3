target_link_libraries(${NUX_TARGET} PRIVATE nux3d64 nuxos)
# The "blade" folder of the IPR tool's strip models beside the executables,
# made at build time.
set(bladeFolder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/blade)
add_custom_command(
  OUTPUT ${bladeFolder}/blade.nxm ${bladeFolder}/bladeType.xml ${bladeFolder}/saw/strip.nxm
  COMMAND ${NUX_TARGET} ${bladeFolder}
  DEPENDS ${NUX_TARGET}
  COMMENT "Generating the IPR strip folder"
  VERBATIM)
add_custom_target(iprStrips ALL DEPENDS ${bladeFolder}/blade.nxm ${bladeFolder}/bladeType.xml ${bladeFolder}/saw/strip.nxm)
