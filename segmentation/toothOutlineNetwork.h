// The outline network of one jaw from its user outlines: the outlines are
// merged (cad/outlineNetworkMerge.h) into the record's trim-line manager and
// cycles, one cycle per segmented tooth in ascending tooth order, which is
// what the cut expects. Outlines that enclose nothing are reported with the
// crown numbers the user sees.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "framework_types/applicationSettingsInterface.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include <cstdint>
#include <vector>

// The manager's junction edges as polylines, in edge order (the form the
// cut's shortest-path segmentation takes).
std::vector<const NUX::SEGMENTATION::outlinePolyline*>
computeEdgeVector(const NUX::SEGMENTATION::outlineNetwork& manager);

// Replaces record.trimLineManager and record.cycles by the merge of
// record.userOutlines on the jaw's mesh. enclosingNothing receives the tooth indices
// (0..15) whose outline encloses nothing. bandRings: rings of gum faces
// released between touching teeth (at least 1). False when the mesh has no
// faces (the record is then unchanged).
bool mergeUserOutlines(toothSegmentationDescriptor& record, int jaw, const NUX::MESH::EDITING::editMeshNode& mesh,
                       std::vector<unsigned int>& enclosingNothing, std::uint32_t bandRings = 1);

// The gum band of the merge from the accept page's slider (0..1, 0.5 the
// start): 1 ring up to 0.74, 2 rings from 0.75. Touching crowns always keep
// a band between them, since the cut needs a hole of its own per tooth.
std::uint32_t mergeBandRings(float sliderValue);

// Crown numbers of tooth positions of a jaw in a numbering scheme.
std::vector<unsigned int> crownNumbers(int jaw, applicationSettingsInterface::CROWN_NUMERATION numbering,
                                       const std::vector<unsigned int>& teeth);
