/*
 * Checks the plane and placement of a strip between two neighbouring teeth, and the animated strip
 * models drawn there. The geometry tests use points, rings and a flat mesh small enough to work
 * out by hand. The model tests follow one path: a type number read from an XML file selects a
 * model, which loads its meshes, gives one matrix per mesh for a frame and draws with them.
 * Temporary folders are created and removed inside the tests, but the last test needs the blade
 * folder beside the executable.
 */
#include "attachments/iprGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <fstream>

using NUX::MATH::matrix4;
using NUX::MATH::plane3;
using point3f = NUX::MATH::point3<float>;
using NUX::MESH::EDITING::MODIFIER::polylineDescriptor;

namespace {

// A ring of n outline points of radius r about centre, in the xz plane.
polylineDescriptor ring(const point3f& centre, float r, int n)
{
    // The loop stops before the full turn, so the first point is not repeated at the end. Point 0
    // lies at centre.x + r; with an even n, point n / 2 lies opposite at centre.x - r.
    polylineDescriptor line;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * 3.14159265f * float(i) / float(n);
        line.controlPoints.emplace_back(centre + point3f{r * std::cos(a), 0.0f, r * std::sin(a)}, 0u, 0u);
    }
    return line;
}

void expectNear(const point3f& a, const point3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(iprGeometry, contactPlaneAndStripPlacement)
{
    struct contact {
        const char* what;
        point3f a, b, strip;
    };
    // The plane normal runs from B to A, while the strip's own z axis is turned so that it does
    // not point down. In the second case a - b is (0, 0, -6): the normal is (0, 0, -1), but the
    // strip direction is (0, 0, 1).
    const contact cases[] = {
        {"level centres: B towards A", {4, 0, 0}, {0, 0, 0}, {1, 0, 0}},
        {"A lower: the direction nearer +z", {0, 0, -3}, {0, 0, 3}, {0, 0, 1}},
        {"A higher", {1, 0, 5}, {1, 0, 1}, {0, 0, 1}},
    };
    // Lies off the line between the centres in each case, so the checks show that the plane passes
    // through the contact point and not through a centre or the midpoint.
    const point3f t{2, 1, 0.5f};
    for (const contact& c : cases) {
        SCOPED_TRACE(c.what);
        plane3<float> plane;
        matrix4<float> placement;
        NUX::ORTHOENGINE::contactPlaneFromPoints(t, c.a, c.b, plane, placement);
        expectNear(plane.normal, (c.a - c.b).normalized(), 1e-6f);
        EXPECT_NEAR(plane.signedDistance(t), 0.0f, 1e-5f);
        // A must be on the positive side. In the first case the plane stands at x = 2 and A at x =
        // 4, which gives a distance of 2.
        EXPECT_GT(plane.signedDistance(c.a), 0.0f);
        expectNear(placement.transformVector({0, 0, 1}), c.strip, 1e-5f);
        expectNear(placement.transformPoint({0, 0, 0}), t, 1e-5f);
    }
}

TEST(iprGeometry, fitsTheContactBetweenTwoOutlines)
{
    // Two rings touching at x = 0, tooth A on the +x side.
    const polylineDescriptor a = ring({2.0f, 0, 0}, 2.0f, 60), b = ring({-2.1f, 0, 0}, 2.0f, 80);
    plane3<float> plane;
    matrix4<float> placement;
    ASSERT_TRUE(NUX::ORTHOENGINE::fitIprPlane(a, b, matrix4<float>(true), matrix4<float>(true), plane, placement));
    expectNear(plane.normal, {1, 0, 0}, 1e-4f);
    // The contact point lies in the gap between the rings.
    const point3f t = placement.transformPoint({0, 0, 0});
    // Ring A reaches down to x = 0 (point 30 of 60) and ring B up to -2.1 + 2 = -0.1 (point 0), so
    // the middle of the gap is -0.05. The tolerance also accepts a point on either ring.
    EXPECT_NEAR(t.x, -0.05f, 0.1f);
    EXPECT_NEAR(t.z, 0.0f, 0.1f);

    // Placed by the matrices: moving both teeth moves the contact.
    const auto shift = matrix4<float>::translation({0, 3, 0});
    // Both rings lie at y = 0, so after the shift the contact must have y = 3.
    ASSERT_TRUE(NUX::ORTHOENGINE::fitIprPlane(a, b, shift, shift, plane, placement));
    EXPECT_NEAR(placement.transformPoint({0, 0, 0}).y, 3.0f, 1e-4f);

    // Fewer than 10 outline points on A give no contact point.
    EXPECT_FALSE(NUX::ORTHOENGINE::fitIprPlane(ring({2, 0, 0}, 2, 9), b, matrix4<float>(true),
                                               matrix4<float>(true), plane, placement));
    // B without points fails as well, even though A has its 60.
    EXPECT_FALSE(NUX::ORTHOENGINE::fitIprPlane(a, polylineDescriptor(), matrix4<float>(true),
                                               matrix4<float>(true), plane, placement));
}

TEST(iprGeometry, planesMoveWithTheStripAndFacesBehindThemAreSelected)
{
    const plane3<float> plane = plane3<float>::fromPointNormal({1, 0, 0}, {1, 0, 0});
    // The left factor acts first: (1, 0, 0) turns to (0, 1, 0) and then moves to (0, 6, 0). In the
    // opposite order the plane would end at y = 1 and the distance below would be 5.
    const auto moved = NUX::ORTHOENGINE::transformPlane(
        plane, matrix4<float>::rotation({0, 0, 1}, 3.14159265f / 2) * matrix4<float>::translation({0, 5, 0}));
    expectNear(moved.normal, {0, 1, 0}, 1e-5f);
    EXPECT_NEAR(moved.signedDistance({0, 6, 0}), 0.0f, 1e-5f);

    NUX::MESH::EDITING::editMeshNode mesh;
    // Vertices 2i and 2i + 1 form the column at x = i. Each cell between two columns becomes the
    // faces 2i and 2i + 1, six in all.
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) {
        mesh.addVertex(x, 0, 0);
        mesh.addVertex(x, 1, 0);
    }
    for (NUX::ulong32 i = 0; i < 3; ++i) {
        mesh.addTriFace(2 * i, 2 * i + 2, 2 * i + 1);
        mesh.addTriFace(2 * i + 1, 2 * i + 2, 2 * i + 3);
    }
    // Vertices at x <= 1.5 are behind: faces of the first two columns.
    const auto cut = plane3<float>::fromPointNormal({1.5f, 0, 0}, {1, 0, 0});
    // One vertex behind the plane is enough to select a face. Face 3 has its vertices at x = 1, 2
    // and 2 and counts; face 5, at 2, 3 and 3, does not. That leaves faces 0 to 3.
    EXPECT_EQ(NUX::ORTHOENGINE::selectFacesBehindPlane(cut, mesh, false, 0xFF0000FFu, u"", u""), 4u);
    EXPECT_TRUE(mesh.isFaceSelected(0));
    EXPECT_FALSE(mesh.isFaceSelected(5));
}

TEST(iprGeometry, bladeTypeFile)
{
    const auto folder = std::filesystem::temp_directory_path() / "iprGeometryBlade";
    std::filesystem::create_directories(folder);
    const auto file = folder / "bladeType.xml";
    struct blade {
        const char* text;
        bool found;
        int type;
    };
    // The result tells whether the element was found, not whether its value is a number: 'x' is
    // found and reads as 0. A missing element and a broken document both give false, also with
    // type 0.
    const blade cases[] = {
        {"<bladeInterface><bladeType value='1'/></bladeInterface>", true, 1},
        {"<bladeInterface><bladeType value='2'/></bladeInterface>", true, 2},
        {"<bladeInterface><bladeType value='x'/></bladeInterface>", true, 0},
        {"<bladeInterface/>", false, 0},
        {"<bladeInterface><bladeType", false, 0},
    };
    for (const blade& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read back. Opening it again truncates what the previous case wrote.
        std::ofstream(file) << c.text;
        // No case expects 9, so a type of 0 afterwards proves that the reader wrote it, also when
        // it fails.
        std::int32_t type = 9;
        EXPECT_EQ(NUX::ORTHOENGINE::readBladeType(NUX::wstring(file.u16string()), type), c.found);
        EXPECT_EQ(type, c.type);
    }
    // With the folder gone the same path now names a missing file, which must also give false and
    // reset the type.
    std::filesystem::remove_all(folder);
    std::int32_t type = 9;
    EXPECT_FALSE(NUX::ORTHOENGINE::readBladeType(NUX::wstring(file.u16string()), type));
    EXPECT_EQ(type, 0);
}

#include "attachments/iprStrip.h"

TEST(iprStrip, animationsAndModelChoice)
{
    NUX::ORTHOENGINE::bladeDefault spin;
    // A quarter of the period turns by a quarter of 365 degrees, clockwise about z.
    const auto quarter = spin.spinMatrix(20000);
    const point3f x = quarter.transformVector({1, 0, 0});
    EXPECT_NEAR(std::atan2(x.y, x.x) * 180.0f / 3.14159265f, -91.25f, 1e-3f);
    // The counter carries over between calls: 20000 + 60000 completes the period of 80000 and
    // wraps to 0.
    spin.spinMatrix(60000);
    EXPECT_EQ(spin.counter, 0u);

    NUX::ORTHOENGINE::bladeSaw saw;
    float lowest = 10.0f, highest = -10.0f;
    int turns = 0;
    bool last = saw.direction;
    // 600 frames of 50 add up to 30000, long enough for the stroke to run back and forth many
    // times. The offset must stay within -3 and 3, yet cover more than 5.5 of those 6 units.
    for (int frame = 0; frame < 600; ++frame) {
        const auto m = saw.sawMatrix(0, 50);
        EXPECT_EQ(m.getTranslation().x, saw.offset);
        lowest = std::min(lowest, saw.offset);
        highest = std::max(highest, saw.offset);
        // The comparison adds 1 for each frame in which the direction flipped.
        turns += saw.direction != last;
        last = saw.direction;
    }
    EXPECT_GE(lowest, -3.0f);
    EXPECT_LE(highest, 3.0f);
    EXPECT_GT(highest - lowest, 5.5f);
    EXPECT_GE(turns, 10);
    // The lower jaw's stroke is turned half a turn.
    expectNear(saw.sawMatrix(1, 0).transformVector({0, -1, 0}), {0, 1, 0}, 1e-6f);

    // Missing strip files leave empty meshes; the model still gives its matrices.
    saw.setApplication(nullptr);
    saw.mainPath = u"/nonexistent/strip.nxm";
    saw.extraPaths = {u"/nonexistent/pins.nxm", u"/nonexistent/holder.nxm"};
    saw.load({0x40, 0x40, 0x40, 0xFF}, u"");
    EXPECT_EQ(saw.mainMesh.fn(), 0u);
    // A file that can't be read still keeps its place in the list, so the matrices below number
    // one for the main mesh plus two for the extras.
    EXPECT_EQ(saw.extraMeshes.size(), 2u);
    EXPECT_EQ(saw.frameMatrices(0, 0.3f, matrix4<float>(true), matrix4<float>(true), matrix4<float>(true),
                                matrix4<float>(true), 10)
                  .size(),
              3u);
    const auto defaultMatrices = spin.frameMatrices(0, 0.25f, matrix4<float>(true), matrix4<float>(true),
                                                    matrix4<float>(true), matrix4<float>(true), 0);
    ASSERT_EQ(defaultMatrices.size(), 1u);
    // The amount acts as a scale along the strip's z axis: a unit vector comes out 0.25 long.
    EXPECT_NEAR(defaultMatrices[0].transformVector({0, 0, 1}).z, 0.25f, 1e-6f);

    const auto folder = std::filesystem::temp_directory_path() / "iprStripChoice";
    std::filesystem::create_directories(folder / "blade");
    const NUX::wstring wide = NUX::wstring((folder.u16string())) + u"/";
    // The blade folder exists but has no type file yet, and the choice falls back to the default
    // model. Once the file says 1, the same call gives the saw.
    EXPECT_NE(dynamic_cast<NUX::ORTHOENGINE::bladeDefault*>(NUX::ORTHOENGINE::makeBlade(wide).get()), nullptr);
    std::ofstream(folder / "blade" / "bladeType.xml") << "<bladeInterface><bladeType value='1'/></bladeInterface>";
    EXPECT_NE(dynamic_cast<NUX::ORTHOENGINE::bladeSaw*>(NUX::ORTHOENGINE::makeBlade(wide).get()), nullptr);
    std::filesystem::remove_all(folder);
}

#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderingContext.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

// The strip folder the build writes beside the executable, drawn through a
// renderer: each model's meshes read, drawn at their frame matrices and put
// into a depth ordering, its thickness the IPR amount.
TEST(iprStrip, generatedFolderDrawnThroughTheRenderer)
{
    const std::filesystem::path folder = NUX::OS::executableFolder() / "blade";
    ASSERT_TRUE(std::filesystem::exists(folder / "bladeType.xml")) << folder;
    // Starts at -1 so that the expected 0 can't be a leftover.
    std::int32_t type = -1;
    EXPECT_TRUE(NUX::ORTHOENGINE::readBladeType(NUX::OS::fromUtf8((folder / "bladeType.xml").string()), type));
    EXPECT_EQ(type, 0);

    NUX::RENDERING::recordingRenderer r;
    NUX::RENDERING::renderingContext context(&r);
    const matrix4<float> placement = matrix4<float>::translation({5.0f, -2.0f, 3.0f});
    struct model {
        std::unique_ptr<NUX::ORTHOENGINE::bladeInterface> strip;
        std::size_t meshes;
    };
    // The count covers the main mesh and the extras: one for the default model, 1 + 2 for the saw.
    model models[] = {{std::make_unique<NUX::ORTHOENGINE::bladeDefault>(), 1},
                      {std::make_unique<NUX::ORTHOENGINE::bladeSaw>(), 3}};
    for (model& m : models) {
        m.strip->setApplication(nullptr);
        m.strip->load({0x40, 0x40, 0x40, 0xFF}, u"");
        ASSERT_GT(m.strip->mainMesh.fn(), 0u);
        for (const auto& extra : m.strip->extraMeshes)
            EXPECT_GT(extra.fn(), 0u);
        m.strip->setRender(&r);
        EXPECT_EQ(m.strip->mainMesh.renderStates.material.diffuse.cV().a, 255);
        // The drawn thickness along z is the amount (0.3 mm).
        const auto matrices = m.strip->frameMatrices(0, 0.3f, placement, matrix4<float>(true), matrix4<float>(true),
                                                     matrix4<float>(true), 0);
        // The matrix is applied to the loaded mesh's own z extent, so the result is the thickness
        // actually drawn. A vector ignores the translation in placement.
        const NUX::MESH::meshBox box = m.strip->mainMesh.computedBoundingBoxRef(true);
        EXPECT_NEAR(matrices[0].transformVector({0, 0, box.max.z - box.min.z}).z, 0.3f, 1e-4f);

        // Drops whatever was logged earlier, so that the count below belongs to this one render
        // call.
        r.clearLog();
        m.strip->render(0, {0, 0, 0}, 0.3f, placement, matrix4<float>(true), &context, matrix4<float>(true), 16);
        EXPECT_EQ(r.linesStartingWith("renderMesh").size(), m.meshes);
        // A fresh list for each model; entries left from the previous one would add to the count.
        NUX::RENDERING::renderer::depthOrderingVector list;
        m.strip->insertToDepthOrdering(0, {0, 0, 0}, 0.3f, placement, matrix4<float>(true), list, &context,
                                       matrix4<float>(true), 16);
        EXPECT_EQ(list.entries.size(), m.meshes);
    }
}
