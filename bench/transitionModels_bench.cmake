# Loads the solver plug-in from the executables' folder: build it with the benchmark.
add_dependencies(${n} lumo64)
# The baseline drives the solver's own system directly.
find_package(OpenMP REQUIRED COMPONENTS CXX)
list(APPEND NUX_BENCH_LIBS lumo64_core nux_cholmod OpenMP::OpenMP_CXX)
