# The plug-in is a module: its sources are compiled into the target.
set(NUX_FUZZ_LIBS nuxos PkgConfig::SQLITE3)
file(GLOB NUX_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/platform/casevault/*.cpp)
