set(NUX_BENCH_LIBS pontica64 testing_fixtures)
