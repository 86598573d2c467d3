# The solver's factorisation driver against a bare CHOLMOD call and Eigen.
set(NUX_BENCH_LIBS lumo64_core nux_cholmod)
