# Aligner shell and the Boolean library against bare CGAL corefinement.
set(NUX_BENCH_LIBS trayloom64 carvex64 testing_fixtures CGAL::CGAL)
