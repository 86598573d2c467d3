// Owner of the test executables' precompiled header (tests/CMakeLists.txt).
int main() { return 0; }
