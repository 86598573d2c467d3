# The framework ships the GUI descriptors and the language tables inside
# its library (found with NUX::OS::findResource).
if(NUX_HAS_SOURCES)
  nux_embed_resources(${NUX_TARGET} gui)
  nux_embed_resources(${NUX_TARGET} lang)
endif()

# With the precompiled standard headers, GCC 12 reports a false out-of-bounds
# copy inside the standard string's move for these units (-Warray-bounds,
# libstdc++'s char_traits): they parse the headers themselves.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/pages/gwCutClose.cpp ${CMAKE_CURRENT_LIST_DIR}/pages/winWizard.cpp
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
