set(NUX_FUZZ_LIBS setup)
