set(NUX_BENCH_LIBS cadengine testing_fixtures)
