# The tool tests run the built command-line tools.
if(TARGET archview)
  add_dependencies(tools_tests archview)
  target_compile_definitions(tools_tests PRIVATE NUX_ARCHVIEW_TOOL="$<TARGET_FILE:archview>")
endif()
