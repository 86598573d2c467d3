# Test modules loaded by osModule_test: one exporting createClassInstance,
# one without the export. They land beside the test executable (bin/).
foreach(m nuxostest_module nuxostest_noexport)
  if(m STREQUAL "nuxostest_module")
    add_library(${m} MODULE ${NUX_TEST_DIR}/modules/testModule.cpp)
  else()
    add_library(${m} MODULE ${NUX_TEST_DIR}/modules/noExportModule.cpp)
  endif()
  set_target_properties(${m} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(platform_os_tests ${m})
endforeach()

# Files embedded into the test executable and found by osResource_test.
file(GLOB nux_os_test_resources CONFIGURE_DEPENDS ${NUX_TEST_DIR}/resources/*)
nux_embed_resources(platform_os_tests FILES ${nux_os_test_resources})

# osResource_test runs the embedding tool itself.
add_dependencies(platform_os_tests nuxembed)
target_compile_definitions(platform_os_tests PRIVATE NUX_EMBED_TOOL="$<TARGET_FILE:nuxembed>")

# A static library with embedded files and no code: its resources must still
# reach the executable that links it.
add_library(nuxostest_static_resources STATIC ${NUX_TEST_DIR}/modules/staticAnchor.cpp)
nux_embed_resources(nuxostest_static_resources ${NUX_TEST_DIR}/staticResources)
target_link_libraries(platform_os_tests PRIVATE nuxostest_static_resources)
