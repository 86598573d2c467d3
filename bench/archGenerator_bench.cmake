set(NUX_BENCH_LIBS testing_fixtures)
