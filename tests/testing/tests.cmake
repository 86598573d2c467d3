# The fixture tests check meshes with CGAL as an independent reader and checker.
target_link_libraries(testing_tests PRIVATE CGAL::CGAL)
