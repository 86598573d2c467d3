# The tests load the plug-in from the executable's folder and inspect its file.
if(TARGET platform_casevault_tests)
  add_dependencies(platform_casevault_tests casevault64)
  target_link_libraries(platform_casevault_tests PRIVATE PkgConfig::SQLITE3)
endif()
