#include "virtual_base/virtualBaseComputation.h"

#include "testing/archGenerator.h"
#include "testing/editMeshFixture.h"
#include "testing/exactMeshCheck.h"
#include "virtual_base/baseJoin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace NUX::ORTHOENGINE;
using NUX::MESH::EDITING::editMeshNode;
using p3 = NUX::MATH::point3<float>;
using vbc = virtualBaseComputation;

namespace {

editMeshNode toNode(const NUX::fixtures::fixtureMesh& f)
{
    std::vector<p3> points;
    for (const auto& v : f.vertices) points.push_back({v.x, v.y, v.z});
    prismFaces faces;
    for (const auto& t : f.faces) faces.push_back({t[0], t[1], t[2]});
    editMeshNode node;
    loadMeshFromPointsAndPolygons(node, points, faces);
    return node;
}

// A scanned arch pair, small enough for many rebuilds.
struct archPair {
    editMeshNode upper, lower;
    archPair()
    {
        NUX::fixtures::archParams params;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = 6000;
        NUX::fixtures::archGenerator gen(params);
        upper = toNode(gen.arch(NUX::fixtures::jaw::upper).mesh);
        lower = toNode(gen.arch(NUX::fixtures::jaw::lower).mesh);
    }
};

const archPair& arches()
{
    static const archPair pair;
    return pair;
}

std::unique_ptr<vbc> makeComputation()
{
    return std::make_unique<vbc>(&arches().upper, &arches().lower);
}

NUX::fixtures::exactMeshReport closedCheck(const vbc& c, unsigned jaw)
{
    editMeshNode model;
    std::string why;
    EXPECT_TRUE(c.buildClosedModel(jaw, model, &why)) << why;
    return NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*model.getEditMesh()));
}

} // namespace

TEST(virtualBaseComputation, FittedBasesAreValidAndTheirModelsClosed)
{
    auto c = makeComputation();
    for (unsigned jaw : {0u, 1u}) {
        baseDescriptor d = *c->baseDescriptors[jaw];
        EXPECT_TRUE(jaw == 0 ? c->tryUpBase(c->upParameters, d) : c->tryDownBase(c->downParameters, d)) << jaw;
        EXPECT_FALSE(c->borderPolylines[jaw]->controlPoints.empty());
        const auto report = closedCheck(*c, jaw);
        EXPECT_TRUE(report.sound()) << jaw << ": " << report;
    }
}
