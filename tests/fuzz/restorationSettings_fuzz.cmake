set(NUX_FUZZ_LIBS pontica64)
