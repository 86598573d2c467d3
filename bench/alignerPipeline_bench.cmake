# The aligner computation pipeline and the jig template on fixture arches.
set(NUX_BENCH_LIBS trayloom64 testing_fixtures)
