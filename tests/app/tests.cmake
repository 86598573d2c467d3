# The case-file tests write their packed cases with libzip.
foreach(exe app_tests app_gui_tests app_slow_tests)
  if(TARGET ${exe})
    target_link_libraries(${exe} PRIVATE PkgConfig::LIBZIP)
  endif()
endforeach()
