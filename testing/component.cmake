# Packed cases are zip archives.
target_link_libraries(${NUX_TARGET} PRIVATE PkgConfig::LIBZIP)
# The fixtures' files are written through the OS layer's atomic writer.
target_link_libraries(${NUX_TARGET} PUBLIC nuxos)
# The exact mesh check runs CGAL's predicates and self-intersection test.
target_link_libraries(${NUX_TARGET} PRIVATE CGAL::CGAL)
