# The plug-in module exports createClassInstance and nothing else: the solver
# itself goes into a static library (also linked by the tests and the
# benchmark), compiled with hidden visibility, and a version script keeps
# every other symbol, template instantiations included, out of the module's
# dynamic table.
get_target_property(lumo_sources ${NUX_TARGET} SOURCES)
set(lumo_export ${lumo_sources})
list(FILTER lumo_export INCLUDE REGEX "/lumoExport\\.cpp$")
list(FILTER lumo_sources EXCLUDE REGEX "/lumoExport\\.cpp$")

add_library(lumo64_core STATIC ${lumo_sources})
target_include_directories(lumo64_core PUBLIC ${CMAKE_SOURCE_DIR})
# OpenMP only to set the thread count CHOLMOD and the OpenMP BLAS run on.
find_package(OpenMP REQUIRED COMPONENTS CXX)
target_link_libraries(lumo64_core PUBLIC Eigen3::Eigen PRIVATE nux_cholmod OpenMP::OpenMP_CXX)
set_target_properties(lumo64_core PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

set_property(TARGET ${NUX_TARGET} PROPERTY SOURCES ${lumo_export})
target_link_libraries(${NUX_TARGET} PRIVATE lumo64_core)
set_target_properties(${NUX_TARGET} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_options(${NUX_TARGET} PRIVATE
  "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/lumo64.map" "LINKER:--as-needed")
# clang links its sanitizer runtimes into executables only, so a sanitized
# module has undefined runtime symbols by design.
if(NUX_SANITIZE STREQUAL "none")
  target_link_options(${NUX_TARGET} PRIVATE "LINKER:--no-undefined")
endif()
set_property(TARGET ${NUX_TARGET} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lumo64.map)
