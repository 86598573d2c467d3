# A setup holds the tooth segmentation record of its jaw and the parts placed on
# its teeth.
target_link_libraries(${NUX_TARGET} PUBLIC segmentation attachments)
