# The case-database binding tests load the plug-in from the executable's folder.
if(TARGET framework_types_tests)
  add_dependencies(framework_types_tests casevault64)
endif()
# Display tests drive the desktop back end.
if(TARGET framework_types_display_tests)
  target_link_libraries(framework_types_display_tests PRIVATE nuxdesktop64)
endif()
