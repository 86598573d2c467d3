set(NUX_FUZZ_LIBS zarore64)
