# The aligner page runs in the program as the harness builds it.
set(NUX_BENCH_LIBS app_harness kestrel_shell testing_fixtures)
