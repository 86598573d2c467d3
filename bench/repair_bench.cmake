# The scan repair against the same steps in bare CGAL.
set(NUX_BENCH_LIBS cadengine testing_fixtures CGAL::CGAL)
