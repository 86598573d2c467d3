target_link_libraries(${NUX_TARGET} PRIVATE testing_fixtures)
