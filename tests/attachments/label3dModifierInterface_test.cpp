/*
 * Checks how label text is put together from glyph shapes and set down on a surface. A test first
 * loads a glyph folder into the geometry object, since setShape and placeLabelOnMesh build
 * label.mesh from those shapes. It then describes the text with labelWith and measures the mesh
 * that comes back. The vertex selection on that mesh marks the base of the text, and placement is
 * judged by where those vertices end up.
 */
#include "attachments/label3dModifierInterface.h"

#include "engine_types/mesh/algo/meshPostprocessing.h"
#include "tests/attachments/labelGlyphs.h"
#include "tests/framework_types/cad/closedBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using NUX::MESH::EDITING::editMeshNode;
using matrix4f = NUX::MATH::matrix4<float>;
using point3f = NUX::MATH::point3<float>;

namespace {

// Centre x of every glyph of the label's text, in text order.
std::vector<float> glyphCentres(const editMeshNode& text)
{
    std::vector<editMeshNode> parts;
    // Splits the text into connected pieces, so a glyph counts as one only while it touches no
    // neighbour. The tests compare by index and so rely on the pieces coming back in text order.
    NUX::MESH::ALGO::POSTPROCESSING::clusterize(text, parts);
    std::vector<float> centres;
    for (auto& part : parts) {
        const auto box = part.computedBoundingBoxVert(true);
        centres.push_back((box.min.x + box.max.x) / 2.0f);
    }
    return centres;
}

label3dDescriptor labelWith(const char16_t* prefix, int number, bool hideNumbers)
{
    label3dDescriptor label;
    label.Prefix = prefix;
    label.setNumberText(number, true);
    label.HideNumbers = hideNumbers;
    return label;
}

} // namespace

TEST(label3dText, glyphsLaidOutCentredWithHalfMillimetreGaps)
{
    labeltest::glyphFolder glyphs("label3dText", {{'A', 2}, {'B', 2}, {'T', 2}, {'-', 1}, {'3', 2}});
    ASSERT_TRUE(glyphs.ok);
    label3dModifierInterface geometry;
    glyphs.loadInto(geometry);
    ASSERT_EQ(geometry.shapes().size(), 5u);

    struct row {
        const char16_t* prefix;
        bool hideNumbers;
        std::vector<float> centres;
    };
    // In the first row the text runs from -5.5 to 5.5: A fills -5.5 to -3.5 with centre -4.5, then
    // a gap of 0.5 puts B at -3 to -1 with centre -2.
    const row rows[] = {
        // A B T - 3: 2 + 2 + 2 + 1 + 2 plus four gaps is 11 wide.
        {u"ab", false, {-4.5f, -2.0f, 0.5f, 2.5f, 4.5f}},
        {u"ab", true, {-1.25f, 1.25f}},
        // A character without a glyph takes no room.
        {u"a?b", true, {-1.25f, 1.25f}},
        {u"", true, {}},
    };
    for (const row& r : rows) {
        label3dDescriptor label = labelWith(r.prefix, 3, r.hideNumbers);
        label.FileName = u"kept";
        ASSERT_TRUE(geometry.setShape(label, u"ignored.am"));
        EXPECT_EQ(label.FileName, u"kept");
        ASSERT_TRUE(label.mesh);
        const auto centres = glyphCentres(*label.mesh);
        ASSERT_EQ(centres.size(), r.centres.size()) << r.hideNumbers;
        for (std::size_t i = 0; i < centres.size(); ++i) EXPECT_NEAR(centres[i], r.centres[i], 1e-4f) << i;
        EXPECT_EQ(label.referenceDirection, point3f(0, 1, 0));
        // The base is the text's bottom: every vertex on y = 0 and no other.
        const auto* mesh = label.mesh->getEditMesh();
        // Compares both ways, so an unselected bottom vertex fails just as a selected higher one
        // does.
        for (std::uint32_t v = 0; v < mesh->vn(); ++v)
            EXPECT_EQ(mesh->isVertSelected(v), std::abs(mesh->vPos(v).y) < 0.01f) << v;
    }
}

TEST(label3dText, placedOnAMeshItsBaseMeetsTheSurface)
{
    labeltest::glyphFolder glyphs("label3dPlace", {{'A', 1}, {'1', 1}, {'2', 1}});
    ASSERT_TRUE(glyphs.ok);
    label3dModifierInterface geometry;
    glyphs.loadInto(geometry);

    // A slab whose top lies 0.3 below the label's plane.
    editMeshNode slab = cuttest::closedBox({-5, -2, -3}, {5, -0.3f, 3}, 6);
    // The text is A T - 1 2 but the folder has no T and no dash; those two are left out and
    // placement still succeeds.
    label3dDescriptor label = labelWith(u"a", 12, false);
    label.Plane = NUX::MATH::plane3<float>::fromPointNormal({0, 0, 0}, {0, 1, 0});
    label.Thickness = 0.4f;

    ASSERT_TRUE(geometry.placeLabelOnMesh(label, &slab));
    // Displacement is signed along the plane normal: the plane is at y = 0 facing up and the slab
    // top at -0.3, hence -0.3.
    EXPECT_NEAR(label.Displacement, -0.3f, 1e-4f);
    matrix4f placement;
    label.getPlacementMatrix(placement);
    const auto* mesh = label.mesh->getEditMesh();
    int base = 0;
    for (std::uint32_t v = 0; v < mesh->vn(); ++v) {
        const point3f p = placement.transformPoint(mesh->vPos(v));
        if (mesh->isVertSelected(v)) {
            EXPECT_NEAR(p.y, -0.3f, 1e-4f);
            ++base;
        } else {
            EXPECT_GT(p.y, -0.3f + 0.1f);
        }
    }
    // An empty mesh would pass the loop above, so at least one base vertex must have been seen.
    EXPECT_GT(base, 0);

    // No mesh, or a text no glyph can write: no placement, the last one kept.
    EXPECT_FALSE(geometry.placeLabelOnMesh(label, nullptr));
    // The copy starts with the placed label's displacement of -0.3, so the last check can tell a
    // kept value from a reset one. The failed call still leaves it with a mesh, one without faces.
    label3dDescriptor unknown = label;
    unknown.Prefix = u"?";
    unknown.HideNumbers = true;
    EXPECT_FALSE(geometry.placeLabelOnMesh(unknown, &slab));
    EXPECT_EQ(unknown.mesh->fn(), 0u);
    EXPECT_FLOAT_EQ(unknown.Displacement, label.Displacement);
}

#include "platform/os/osPath.h"

TEST(label3dText, generatedGlyphsBesideTheExecutableWriteEveryLabelCharacter)
{
    const std::filesystem::path folder = NUX::OS::executableFolder() / "attachment" / "label3D";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "the glyph folder is made by the full build";
    label3dModifierInterface geometry;
    geometry.loadShapes(folder.u16string());
    // The capitals, the digits and the dash of "T-".
    EXPECT_EQ(geometry.shapes().size(), 37u);

    label3dDescriptor label = labelWith(u"upper", 12, false);
    ASSERT_TRUE(geometry.setShape(label, u""));
    const auto box = label.mesh->computedBoundingBoxVert(true);
    // Eight glyphs in one line centred on x = 0, their base on y = 0.
    EXPECT_NEAR(box.min.x, -box.max.x, 1e-4f);
    // The bound is 7.2 + 3.5 = 10.7, a lower limit that leaves the exact glyph widths open.
    EXPECT_GT(box.max.x - box.min.x, 8 * 0.9f + 7 * 0.5f);
    EXPECT_NEAR(box.min.y, 0.0f, 1e-5f);
    std::uint32_t base = 0;
    for (std::uint32_t v = 0; v < label.mesh->vn(); ++v) base += label.mesh->isVertexSelected(v) ? 1 : 0;
    EXPECT_GT(base, 0u);
    EXPECT_LT(base, label.mesh->vn());
}
