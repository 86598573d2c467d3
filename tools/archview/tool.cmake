target_link_libraries(${NUX_TARGET} PRIVATE nux3d64 nuxdesktop64 testing_fixtures glfw)
