# The solver's factorisation driver against a bare CHOLMOD call and Eigen.
find_package(OpenMP REQUIRED COMPONENTS CXX)
set(NUX_BENCH_LIBS lumo64_core nux_cholmod OpenMP::OpenMP_CXX)
