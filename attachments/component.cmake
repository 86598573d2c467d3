# The IPR geometry reads the teeth outlines of the segmentation record.
nux_link(${NUX_TARGET} segmentation)
nux_link(${NUX_TARGET} knobwright64)
