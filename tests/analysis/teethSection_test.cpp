#include "analysis/teethSection.h"

#include "engine_types/mesh/editMeshNode.h"
#include "testing/archGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace NUX::fixtures;
using teethSection::point;

namespace {

point toPoint(const vec3& v) { return point(float(v.x), float(v.y), float(v.z)); }

NUX::MESH::EDITING::editMeshNode meshOf(const fixtureMesh& f)
{
    NUX::MESH::EDITING::editMeshNode node;
    auto& m = *node.getEditMesh();
    for (std::size_t v = 0; v < f.vertices.size(); ++v)
        m.addVertex(toPoint(f.vertex(v)));
    for (const auto& face : f.faces)
        m.addTriFace(face[0], face[1], face[2]);
    return node;
}

} // namespace

// The section through a tooth's two contact points on a closed synthetic
// arch: the plane stands upright across the arch facing its middle, every
// end of the cut lies on it, the cut closes (each end is shared exactly by
// two segments, as the section of a closed surface must be), and it passes
// through both contact points.
TEST(teethSection, theCutThroughTheContactsIsAClosedUprightSection)
{
    archParams params;
    params.targetTriangles = 20000;
    const archGenerator generator(params);
    for (jaw which : {jaw::upper, jaw::lower}) {
        const archFixture arch = generator.arch(which);
        const auto mesh = meshOf(arch.mesh);
        vec3 middle;
        for (const toothTruth& t : arch.teeth)
            middle += t.centre / double(arch.teeth.size());
        for (int fdi : {11, 13, 16, 21, 24, 27, 31, 33, 36, 41, 45, 47}) {
            const toothTruth* t = arch.tooth(fdi);
            if (t == nullptr)
                continue;
            SCOPED_TRACE(fdi);
            const point a = toPoint(t->mesialContact), b = toPoint(t->distalContact);
            const point n = teethSection::facingNormal(a, b, toPoint(middle));
            EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
            EXPECT_NEAR(n.z, 0.0f, 1e-6f) << "the plane leans";
            EXPECT_NEAR(n.dot((b - a).normalized()), 0.0f, 1e-4f * (b - a).length()) << "the plane misses b";
            EXPECT_GT(n.dot(toPoint(middle) - (a + b) * 0.5f), 0.0f) << "the normal faces away from the arch";

            const auto segments = teethSection::cut(mesh, a, n);
            ASSERT_FALSE(segments.empty());
            std::map<std::tuple<float, float, float>, int> ends;
            auto key = [](const point& p) { return std::tuple{p.x, p.y, p.z}; };
            float nearA = 1e9f, nearB = 1e9f;
            for (const auto& [p, q] : segments)
                for (const point& e : {p, q}) {
                    EXPECT_LT(std::fabs((e - a).dot(n)), 1e-4f) << "an end off the plane";
                    ++ends[key(e)];
                    nearA = std::min(nearA, (e - a).length());
                    nearB = std::min(nearB, (e - b).length());
                }
            int open = 0;
            for (const auto& [k, count] : ends)
                open += count % 2;
            EXPECT_EQ(open, 0) << "the section of a closed arch has loose ends";
            // The contacts lie on the surface, within a sampling step of the cut.
            EXPECT_LT(nearA, float(arch.gridStep) * 2.0f);
            EXPECT_LT(nearB, float(arch.gridStep) * 2.0f);
        }
    }
}

// Seen from straight above, the two points give no horizontal direction:
// the normal falls back to +x.
TEST(teethSection, pointsAboveEachOtherFaceAlongX)
{
    const point n = teethSection::facingNormal(point(1, 2, 0), point(1, 2, 5), point(0, 0, 0));
    EXPECT_EQ(n, point(1.0f, 0.0f, 0.0f));
}
