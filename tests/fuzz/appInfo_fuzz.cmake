set(NUX_FUZZ_LIBS nuxos)
