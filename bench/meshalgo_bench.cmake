# Our hole filling and remeshing against the same CGAL calls on a Surface_mesh.
set(NUX_BENCH_LIBS nux3d64 testing_fixtures CGAL::CGAL)
