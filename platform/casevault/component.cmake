# casevault64: the case-database plug-in. Only createClassInstance is exported.
if(NUX_HAS_SOURCES)
  if(NOT TARGET PkgConfig::SQLITE3)
    pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  endif()
  target_link_libraries(${NUX_TARGET} PRIVATE PkgConfig::SQLITE3)
  set_target_properties(${NUX_TARGET} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endif()
