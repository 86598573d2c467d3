# The generated teeth library is read by the library tests.
if(TARGET restoration_tests AND TARGET teethLibraryData)
  add_dependencies(restoration_tests teethLibraryData)
endif()
