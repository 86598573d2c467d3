/*
 * Turns one jaw's user outlines into the network and tooth cycles kept in the segmentation record,
 * with small conversions for the merge's band width, the displayed crown numbers and the junction
 * curves. Cycles refer to polylines and edges by index, so the merge's order is carried over
 * unchanged.
 */
#include "segmentation/toothOutlineNetwork.h"

#include "framework_types/cad/outlineNetworkMerge.h"
#include "framework_types/workSheet.h"
#include "segmentation/toothRoots.h"

#include <algorithm>
#include <cmath>

std::vector<const NUX::SEGMENTATION::outlinePolyline*>
computeEdgeVector(const NUX::SEGMENTATION::outlineNetwork& manager)
{
    // The pointers reach into manager.edges, so they hold only while that vector is left
    // unchanged.
    std::vector<const NUX::SEGMENTATION::outlinePolyline*> out;
    for (const auto& e : manager.edges) out.push_back(&e.polyline);
    return out;
}

bool mergeUserOutlines(toothSegmentationDescriptor& record, int jaw, const NUX::MESH::EDITING::editMeshNode& mesh,
                       std::vector<unsigned int>& enclosingNothing, std::uint32_t bandRings)
{
    enclosingNothing.clear();
    std::vector<NUX::SEGMENTATION::outlinePolyline> outlines(record.userOutlines.begin(), record.userOutlines.end());
    NUX::CADENGINE::outlineNetworkMergeResult merged;
    NUX::CADENGINE::outlineNetworkMerge merge;
    merge.crownDirection = -jawAxis(jaw);
    merge.bandRings = std::max<std::uint32_t>(bandRings, 1u);
    // The record is touched only past this point; on failure enclosingNothing is already empty.
    if (!merge(mesh, outlines, merged)) return false;
    record.trimLineManager.clear();
    for (const auto& p : merged.polylines) record.trimLineManager.addPolyline(p);
    for (std::size_t e = 0; e < merged.edges.size(); ++e) {
        NUX::SEGMENTATION::outlineJunction j;
        std::copy(merged.edges[e].v, merged.edges[e].v + 4, j.values);
        // An edge without a matching curve is still added, with a default polyline, so later edge
        // indices stay right.
        if (e < merged.edgePolylines.size()) j.polyline = merged.edgePolylines[e];
        record.trimLineManager.addEdge(j);
    }
    record.cycles.clear();
    for (const auto& c : merged.cycles) record.cycles.push_back({c.polylines, c.edges});
    enclosingNothing.assign(merged.enclosingNothing.begin(), merged.enclosingNothing.end());
    return true;
}

std::uint32_t mergeBandRings(float sliderValue)
{
    // Negated so that NaN, like a negative value, gives 1.
    if (!(sliderValue >= 0.0f))
        return 1u;
    // 0.74 doubles to 1.48 and rounds to 1; 0.75 gives 1.5, which lround takes up to 2; 0.2 rounds
    // to 0 and is raised to 1.
    return std::max<std::uint32_t>(1u, std::uint32_t(std::lround(std::min(sliderValue, 1.0f) * 2.0f)));
}

std::vector<unsigned int> crownNumbers(int jaw, applicationSettingsInterface::CROWN_NUMERATION numbering,
                                       const std::vector<unsigned int>& teeth)
{
    std::vector<unsigned int> out;
    for (unsigned int t : teeth)
        out.push_back(workSheet::getCrownNumber(jaw == 0 ? workSheet::UPPER_CROWN : workSheet::LOWER_CROWN, numbering, t));
    return out;
}
