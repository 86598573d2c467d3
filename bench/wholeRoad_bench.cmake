# The whole road runs in the program as the main-window harness builds it.
set(NUX_BENCH_LIBS app_harness kestrel_shell testing_fixtures)
