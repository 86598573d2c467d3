# The case-file tests write their packed cases with libzip.
foreach(exe app_tests app_gui_tests app_slow_tests)
  if(TARGET ${exe})
    target_link_libraries(${exe} PRIVATE PkgConfig::LIBZIP)
  endif()
endforeach()

# The harness that drives the program as kestrel builds it: the roads of the
# main window and of every page run on it, headless and under a display.
add_library(app_harness STATIC ${NUX_TEST_DIR}/mainWindowHarness.cpp ${NUX_TEST_DIR}/setUpCase.cpp)
target_link_libraries(app_harness PUBLIC kestrel_shell testing_fixtures GTest::gtest)
target_include_directories(app_harness PUBLIC ${CMAKE_SOURCE_DIR})
foreach(exe app_gui_tests app_slow_tests app_display_tests)
  if(TARGET ${exe})
    target_link_libraries(${exe} PRIVATE app_harness)
  endif()
endforeach()
# The teeth-position roads draw the IPR strips and the ideal arches of the
# folders the build writes.
foreach(exe app_gui_tests app_display_tests)
  if(TARGET ${exe} AND TARGET iprStrips)
    add_dependencies(${exe} iprStrips)
  endif()
  if(TARGET ${exe} AND TARGET idealArches)
    add_dependencies(${exe} idealArches)
  endif()
endforeach()
# The restoration designer's roads place the crowns of the teeth library and
# read the restoration settings the build writes beside the executables.
foreach(exe app_gui_tests app_slow_tests app_display_tests)
  if(TARGET ${exe} AND TARGET teethLibraryData)
    add_dependencies(${exe} teethLibraryData)
  endif()
endforeach()
# The part roads place attachments, labels (glyph shapes) and brackets from
# the shape folders the build writes beside the executables; without them
# every placement finds no shape and fails.
foreach(exe app_gui_tests app_slow_tests app_display_tests)
  foreach(data attachmentShapes bracketsLibrary)
    if(TARGET ${exe} AND TARGET ${data})
      add_dependencies(${exe} ${data})
    endif()
  endforeach()
endforeach()
# The program loads the sparse-solver plug-in beside it to deform the gum of
# moved teeth; without it the staged models keep the gum undeformed, so the
# roads would test other models than the program makes.
foreach(exe app_gui_tests app_slow_tests app_display_tests)
  if(TARGET ${exe} AND TARGET lumo64)
    add_dependencies(${exe} lumo64)
  endif()
endforeach()
