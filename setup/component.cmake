# A setup holds the tooth segmentation record of its jaw.
target_link_libraries(${NUX_TARGET} PUBLIC segmentation)
