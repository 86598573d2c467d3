// The cut of one IPR entry on the two teeth of a setup layer.
#pragma once

#include "attachments/iprDescriptor.h"
#include "engine_types/math/matrix.h"

#include <cstdint>

class toothSegmentationDescriptor;
class vsLayerDescriptor;

// Cuts the crown models of the entry's teeth in the layer (tooth A its
// ToothAbsIndex0, placed by matrixA; tooth B its ToothAbsIndex1, by
// matrixB): each cut side loses Thickness / 2 behind the contact plane
// (moved by the entry's Transform), the opening capped. A zero plane is
// fitted first from the teeth outlines. When every cut side succeeds the
// entry is appended to the layer's IPR list and both teeth get their root
// models and dimensions rebuilt; otherwise the layer is unchanged and the
// result false (Who outside 0..2, teeth outside 0..15 or the same, a plane
// that misses a tooth or takes all of it, an empty cut).
bool computeIprCut(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation, vsLayerDescriptor& layer,
                   const NUX::MATH::matrix4<float>& matrixA, const NUX::MATH::matrix4<float>& matrixB,
                   const iprDescriptor::IprData& entry);
