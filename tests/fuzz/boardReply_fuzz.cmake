set(NUX_FUZZ_LIBS scanner_link)
# Coverage feedback needs the library instrumented too, not only the target.
get_property(nux_scanner_fuzz_flags TARGET scanner_link PROPERTY COMPILE_OPTIONS)
if(NOT "-fsanitize=fuzzer-no-link" IN_LIST nux_scanner_fuzz_flags)
  target_compile_options(scanner_link PRIVATE -fsanitize=fuzzer-no-link)
endif()
