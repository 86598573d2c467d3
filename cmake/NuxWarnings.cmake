# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)

if(NUX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NUX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzz builds: every component carries coverage counters, so each fuzz target
# is guided by the code it reaches, not only by its own entry point.
if(NUX_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
