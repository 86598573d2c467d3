# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)

if(NUX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NUX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Without NDEBUG CGAL also checks its own invariants, some over the whole mesh
# at every step (the fairing's weights test that the mesh is all triangles
# for each vertex they weigh), which makes hole filling quadratic. The
# sanitizer builds keep CGAL's checks of what it is handed (preconditions)
# and drop those internal ones, as the optimised builds drop them all (with
# its warnings, whose tests need the assertions' variables).
if(NOT NUX_SANITIZE STREQUAL "none")
  add_compile_definitions(CGAL_NO_ASSERTIONS CGAL_NO_WARNINGS)
endif()

# Fuzz builds: every component carries coverage counters, so each fuzz target
# is guided by the code it reaches, not only by its own entry point.
if(NUX_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
