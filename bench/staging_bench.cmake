# Loads the solver plug-in from the executables' folder: build it with the benchmark.
add_dependencies(${n} lumo64)
