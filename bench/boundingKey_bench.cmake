# The key pipeline against the engine's isotropic remeshing.
set(NUX_BENCH_LIBS cadengine nux3d64 testing_fixtures)
