# The case-database binding tests load the plug-in from the executable's folder.
if(TARGET framework_types_tests)
  add_dependencies(framework_types_tests casevault64)
endif()
