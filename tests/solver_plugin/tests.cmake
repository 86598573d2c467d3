# The solver tests link the solver library itself and load the built plug-in
# module from the executables' folder.
# OpenMP: the tests check that the solver restores the caller's thread count.
find_package(OpenMP REQUIRED COMPONENTS CXX)
target_link_libraries(solver_plugin_tests PRIVATE lumo64_core OpenMP::OpenMP_CXX)
# -fopenmp defines _OPENMP, which the shared precompiled header was built
# without: the compiler would refuse it for every unit here.
set_target_properties(solver_plugin_tests PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
add_dependencies(solver_plugin_tests lumo64)

# The module's dynamic table holds createClassInstance and nothing else.
add_test(NAME solver_plugin.exportsOnlyCreateClassInstance
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:lumo64>
          -P ${NUX_TEST_DIR}/checkExports.cmake)
set_tests_properties(solver_plugin.exportsOnlyCreateClassInstance PROPERTIES LABELS unit)
