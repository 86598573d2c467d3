set(NUX_BENCH_LIBS nux3d64 testing_fixtures)
