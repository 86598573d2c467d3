set(NUX_FUZZ_LIBS knobwright64)
