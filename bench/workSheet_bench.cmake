set(NUX_BENCH_LIBS kestrel_shell pontica64)
