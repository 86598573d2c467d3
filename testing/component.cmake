# Packed cases are zip archives.
target_link_libraries(${NUX_TARGET} PRIVATE PkgConfig::LIBZIP)
