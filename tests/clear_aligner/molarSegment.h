// Tooth 36 with its gum, cut from a 12k-triangle lower arch, with the lines
// an aligner page draws on it: the trim line on the gum 0.7 mm below the
// lowest margin point, the seed on the crown's top, the direction down and
// an offset of 0.1 mm. The page tests share it.
#pragma once

#include "clear_aligner/clearAlignerDescriptor.h"
#include "engine_types/mesh/editMeshNode.h"
#include "testing/archGenerator.h"
#include "tests/clear_aligner/sliceLoop.h"
#include "tests/framework_types/cad/archSegment.h"

#include <algorithm>

namespace NUX::testing {

// Fills `model` and `lines`; returns the whole arch the segment came from.
inline fixtures::archFixture molarSegmentWithLines(MESH::EDITING::editMeshNode& model,
                                                   CLEAR_ALIGNER::clearAlignerDescriptor& lines)
{
    using MESH::point3f;
    fixtures::archParams p;
    p.targetTriangles = 12000;
    fixtures::archFixture arch = fixtures::generateArches(p).lower;
    auto kept = [](const auto& q) { return inMolar36Region(q); };
    copyKeptFaces(arch.mesh, kept, model);
    double lowest = 1e30;
    for (const auto& t : arch.teeth)
        if (kept(t.centre))
            for (const auto& q : t.margin)
                lowest = std::min(lowest, q.z);
    MESH::EDITING::editMeshNode whole;
    auto& wm = *whole.getEditMesh();
    for (const auto& q : arch.mesh.vertices)
        wm.addVertex({float(q.x), float(q.y), float(q.z)});
    for (const auto& t : arch.mesh.faces)
        wm.addTriFace(t[0], t[1], t[2]);
    for (const auto& q : sliceLoop(whole, float(lowest - 0.7)))
        if (kept(q))
            lines.TrimLine.controlPoints.push_back({point3f(float(q.x), float(q.y), float(q.z)), 0u, 0u});
    const auto& m = *model.getEditMesh();
    unsigned top = 0;
    for (unsigned f = 0; f < m.fn(); ++f)
        if (m.vPos(m.F2V(f, 0)).z > m.vPos(m.F2V(top, 0)).z)
            top = f;
    lines.SeedLine.controlPoints.push_back({m.vPos(m.F2V(top, 0)), top, 0u});
    lines.Direction = {0, 0, -1};
    lines.OffsetFromModel = 0.1f;
    return arch;
}

} // namespace NUX::testing
