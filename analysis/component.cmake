# With the precompiled standard headers, GCC 12 reports a false out-of-bounds
# copy inside the standard string's move for these units (-Warray-bounds,
# libstdc++'s char_traits): they parse the headers themselves.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/gwWizardContainerArticulator.cpp ${CMAKE_CURRENT_LIST_DIR}/occlusionPage.cpp
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
