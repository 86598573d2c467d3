# The framework ships the GUI descriptors and the language tables inside
# its library (found with NUX::OS::findResource).
if(NUX_HAS_SOURCES)
  nux_embed_resources(${NUX_TARGET} gui)
  nux_embed_resources(${NUX_TARGET} lang)
endif()
