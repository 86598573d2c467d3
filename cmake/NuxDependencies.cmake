# Third-party libraries, all from Debian's packages (scripts/deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(pugixml REQUIRED)
# libzip: Debian's CMake config wants the zip tools installed; pkg-config does not.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(glfw3 REQUIRED)
find_package(Freetype REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system)
find_package(cereal REQUIRED)
find_package(CGAL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

find_path(NANOFLANN_INCLUDE_DIR nanoflann.hpp REQUIRED)
add_library(nux_nanoflann INTERFACE)
target_include_directories(nux_nanoflann SYSTEM INTERFACE ${NANOFLANN_INCLUDE_DIR})

find_path(LZO_INCLUDE_DIR lzo/lzo1x.h REQUIRED)
find_library(LZO_LIBRARY lzo2 REQUIRED)
add_library(nux_lzo INTERFACE)
target_include_directories(nux_lzo SYSTEM INTERFACE ${LZO_INCLUDE_DIR})
target_link_libraries(nux_lzo INTERFACE ${LZO_LIBRARY})

# CHOLMOD (supernodal, METIS ordering) with LAPACK/BLAS beneath.
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CHOLMOD_LIBRARY cholmod REQUIRED)
find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig REQUIRED)
find_library(METIS_LIBRARY metis REQUIRED)
add_library(nux_cholmod INTERFACE)
target_include_directories(nux_cholmod SYSTEM INTERFACE ${CHOLMOD_INCLUDE_DIR})
target_link_libraries(nux_cholmod INTERFACE ${CHOLMOD_LIBRARY} ${SUITESPARSECONFIG_LIBRARY} ${METIS_LIBRARY})

find_library(DL_LIBRARY dl)
