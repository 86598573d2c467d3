set(NUX_FUZZ_LIBS scanner_link)
