# The loader tests drive the real plug-in and two stand-ins built as
# "liblumo64.so" in folders of their own: one without the export, one whose
# export hands out no object.
add_dependencies(setup_tests lumo64)
foreach(kind noExport nullExport)
  add_library(lumo_${kind} MODULE ${NUX_TEST_DIR}/modules/${kind}.cpp)
  set_target_properties(lumo_${kind} PROPERTIES
    OUTPUT_NAME lumo64
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/testModules/${kind})
  add_dependencies(setup_tests lumo_${kind})
endforeach()
