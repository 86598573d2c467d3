set(NUX_FUZZ_LIBS kestrel_shell)
