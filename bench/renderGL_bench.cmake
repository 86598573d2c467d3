set(NUX_BENCH_LIBS nux3d64 nuxdesktop64 testing_fixtures)
