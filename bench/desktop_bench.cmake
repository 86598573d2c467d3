# The idle figure presses a key on the virtual display through X.
set(NUX_BENCH_LIBS kestrel_shell testing_fixtures X11)
