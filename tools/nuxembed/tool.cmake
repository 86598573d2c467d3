# nuxembed runs while the OS layer is built (it may embed the OS layer's own
# resources), so it compiles the one atomic file writer in instead of linking.
target_sources(${NUX_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/platform/os/osAtomicFile.cpp)
