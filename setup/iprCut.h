// The cut of one IPR entry on the two teeth of a setup layer.
#pragma once

#include "attachments/iprDescriptor.h"
#include "engine_types/math/matrix.h"

#include <cstdint>

class toothSegmentationDescriptor;
class vsLayerDescriptor;

// Cuts the crown models of the entry's teeth in the layer (tooth A its
// ToothAbsIndex0, placed by matrixA; tooth B its ToothAbsIndex1, by
// matrixB): the one reduced tooth loses Thickness, each of two reduced
// teeth Thickness / 2, cut parallel to the contact plane (moved by the
// entry's Transform) and measured from the crown's own surface where it
// faces its neighbour; the opening is capped. A zero plane is fitted first at
// the real contact of the two crowns (their closest points). When every cut side succeeds the
// entry is appended to the layer's IPR list and both teeth get their root
// models and dimensions rebuilt; otherwise the layer is unchanged and the
// result false (Who outside 0..2, teeth outside 0..15 or the same, a plane
// that a tooth stands more than a millimetre short of, an amount that takes
// all of a tooth, an empty cut).
bool computeIprCut(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation, vsLayerDescriptor& layer,
                   const NUX::MATH::matrix4<float>& matrixA, const NUX::MATH::matrix4<float>& matrixB,
                   const iprDescriptor::IprData& entry);
