#include "attachments/attachmentModifierInterface.h"
#include "attachments/attachmentShapeFile.h"
#include "platform/os/osPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using NUX::MESH::EDITING::editMeshNode;
using matrix4f = NUX::MATH::matrix4<float>;
using point3f = NUX::MATH::point3<float>;
namespace fs = std::filesystem;
using attachmentShapeFile::profile;

namespace {

struct tempFolder {
    fs::path path;
    tempFolder()
    {
        path = fs::temp_directory_path() /
               ("attachmentShapes_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~tempFolder() { fs::remove_all(path); }
};

matrix4f someReference(float angle, const point3f& at)
{
    matrix4f r = matrix4f::rotation(point3f{0.3f, 1.0f, -0.5f} * (1.0f / std::sqrt(1.34f)), angle);
    r.setTranslation(at);
    return r;
}

// Tooth stand-in: a dome crown 8 x 3 x 6 mm on a flat base, or a box.
editMeshNode toothOf(profile kind)
{
    editMeshNode tooth = attachmentShapeFile::makeShape(kind, 8.0f, 3.0f, 6.0f, 33, 25);
    tooth.getEditMesh()->computeEVEF();
    tooth.computeVertexFaceNormalizedNormals(true);
    return tooth;
}

// Largest distance from a base vertex of the placed part to the tooth.
float baseGap(const attachmentDescriptor& record, editMeshNode& tooth)
{
    matrix4f placement;
    record.getPlacementMatrix(placement);
    float worst = 0.0f;
    const auto* mesh = record.mesh->getEditMesh();
    for (std::uint32_t v = 0; v < mesh->vn(); ++v) {
        if (!mesh->isVertSelected(v)) continue;
        float d = 0;
        point3f c;
        std::uint32_t f = 0;
        EXPECT_TRUE(tooth.getClosestPoint(placement.transformPoint(mesh->vPos(v)), 1e30f, d, c, f));
        worst = std::max(worst, d);
    }
    return worst;
}

void writeShapes(const fs::path& folder)
{
    ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::wedge, 3, 1, 2, 7, 5),
                                                    someReference(0.7f, {1, 2, 3}), folder / "wedge.am"));
    ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::box, 2, 1, 2, 6, 6),
                                                    someReference(-1.1f, {-4, 0, 2}), folder / "box.am"));
    ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::dome, 2, 1, 2, 9, 9),
                                                    someReference(2.0f, {0, 5, 0}), folder / "dome.am"));
    // A mesh file without the reference channel is no shape.
    ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(profile::box, 2, 1, 2, 3, 3),
                                                    matrix4f(true), folder / "plain.am", "other.channel"));
}

} // namespace

TEST(attachmentShapes, listedFromFolderInNameOrderInTheirOwnFrame)
{
    tempFolder folder;
    writeShapes(folder.path);
    for (bool keepSelection : {true, false}) {
        attachmentModifierInterface geometry;
        geometry.keepFileSelection = keepSelection;
        geometry.loadShapes(folder.path.u16string());
        ASSERT_EQ(geometry.shapes().size(), 3u) << keepSelection;
        EXPECT_EQ(geometry.shapes()[0].fileName, u"box.am");
        EXPECT_EQ(geometry.shapes()[1].fileName, u"dome.am");
        EXPECT_EQ(geometry.shapes()[2].fileName, u"wedge.am");
        for (const attachmentShape& shape : geometry.shapes()) {
            // The reference matrix is undone: base on y = 0, body above it.
            EXPECT_NEAR(shape.referenceDirection.y, 1.0f, 1e-3f);
            EXPECT_NEAR(shape.mesh->computedBoundingBoxRef(true).min.y, 0.0f, 1e-4f);
        }
        EXPECT_EQ(geometry.shapes()[0].mesh->getSelVn(), 36u);
    }

    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.path.u16string());
    geometry.loadShapes(folder.path.u16string()); // appends
    EXPECT_EQ(geometry.shapes().size(), 6u);
    const attachmentShape* found = nullptr;
    EXPECT_TRUE(geometry.findShape(u"dome.am", found));
    EXPECT_FALSE(geometry.findShape(u"Dome.am", found));
    EXPECT_FALSE(geometry.findShape(u"dome", found));

    attachmentDescriptor record;
    EXPECT_TRUE(geometry.setShape(record, u"wedge.am"));
    EXPECT_GT(record.mesh->fn(), 0u);
    EXPECT_FALSE(geometry.setShape(record, u"missing.am"));
    EXPECT_EQ(record.mesh->vn(), 0u);
    EXPECT_EQ(record.referenceDirection.length(), 0.0f);
    editMeshNode tooth = toothOf(profile::dome);
    EXPECT_FALSE(geometry.refitToTooth(record, &tooth));
}

TEST(attachmentShapes, displacementFromBaseHits)
{
    // Flat tooth top at y = 3 (normal +y); base vertices at given depths.
    editMeshNode tooth = toothOf(profile::box);
    struct row {
        std::vector<float> depths; // signed distance of the surface above each vertex
        float displacement;
        bool inside;
    } rows[] = {{{0.2f, -0.1f, 0.05f}, 0.2f, true}, {{-0.3f, -0.5f}, -0.3f, false}, {{0.0f, 0.0f}, 0.0f, true}};
    for (const row& r : rows) {
        attachmentDescriptor record;
        record.mesh = std::make_unique<editMeshNode>();
        for (std::size_t i = 0; i < r.depths.size(); ++i) {
            record.mesh->addVertex(point3f{-1.0f + 0.7f * float(i), 3.0f - r.depths[i], 0.3f});
            record.mesh->selectVert(std::uint32_t(i));
        }
        // An unselected vertex deep inside counts for nothing.
        record.mesh->addVertex(point3f{0.0f, 1.0f, 0.0f});
        float displacement = 99.0f;
        bool inside = false;
        ASSERT_TRUE(attachmentModifierInterface::attachmentIntersectTooth(record, tooth, {0, 1, 0}, matrix4f(true),
                                                                         displacement, inside));
        EXPECT_NEAR(displacement, r.displacement, 1e-5f);
        EXPECT_EQ(inside, r.inside);
    }
}

TEST(attachmentShapes, placedOnToothSurfaceAndRefitAfterToothMoves)
{
    tempFolder folder;
    writeShapes(folder.path);
    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.path.u16string());
    editMeshNode tooth = toothOf(profile::dome);

    for (const char16_t* name : {u"box.am", u"dome.am", u"wedge.am"}) {
        attachmentDescriptor record;
        ASSERT_TRUE(geometry.setShape(record, name));
        // A point above the crown's flank: the part goes to the surface under it.
        ASSERT_TRUE(geometry.placeOnToothSurface(true, true, record, tooth, nullptr, {1.5f, 4.0f, 0.8f}));
        EXPECT_LT(baseGap(record, tooth), 0.05f);
        // The part's second axis points along the surface normal, away from the tooth.
        matrix4f placement;
        record.getPlacementMatrix(placement);
        const point3f up = placement.transformVector({0, 1, 0});
        EXPECT_GT(up.dot(record.Plane.normal) / up.length(), 0.999f);
        EXPECT_GT(record.Plane.normal.y, 0.3f);
        // The body stays out of the tooth: its top is above the surface.
        const point3f top = placement.transformPoint({0, 0.9f, 0});
        EXPECT_GT(record.Plane.signedDistance(top), 0.2f);

        // The tooth moves (lifted and slightly stretched): the refit puts the
        // base back on its surface.
        auto* mesh = tooth.getEditMesh();
        editMeshNode moved = tooth;
        for (std::uint32_t v = 0; v < mesh->vn(); ++v) {
            point3f& p = moved.getEditMesh()->vPos(v);
            p = {p.x, 1.04f * p.y + 0.15f, p.z};
        }
        moved.computeVertexFaceNormalizedNormals(true);
        ASSERT_TRUE(geometry.refitToTooth(record, &moved));
        EXPECT_LT(baseGap(record, moved), 0.05f) << std::string(name, name + 3);
    }
}

TEST(attachmentShapes, placementFailuresLeaveTheRecordAsItWas)
{
    tempFolder folder;
    writeShapes(folder.path);
    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.path.u16string());
    editMeshNode tooth = toothOf(profile::dome);
    attachmentDescriptor record;
    ASSERT_TRUE(geometry.setShape(record, u"box.am"));
    ASSERT_TRUE(geometry.placeOnToothSurface(true, true, record, tooth, nullptr, {0, 4, 0}));
    const attachmentDescriptor before = record;

    editMeshNode empty;
    EXPECT_FALSE(geometry.placeOnToothSurface(true, true, record, empty, nullptr, {2, 4, 0}));
    attachmentDescriptor noDirection = record;
    noDirection.referenceDirection = {0, 0, 0};
    EXPECT_FALSE(geometry.placeOnToothSurface(true, true, noDirection, tooth, nullptr, {2, 4, 0}));
    EXPECT_TRUE(record.isEqual(before));

    // A part far to the side of the tooth along its plane: no base ray meets it.
    editMeshNode farTooth = tooth;
    for (std::uint32_t v = 0; v < farTooth.vn(); ++v) farTooth.vPos(v) = farTooth.vPos(v) + point3f{40, 0, 0};
    EXPECT_FALSE(geometry.placeOnToothSurface(true, false, record, farTooth, nullptr, {0, 4, 0}));
    EXPECT_TRUE(record.isEqual(before));
    EXPECT_EQ(record.Displacement, before.Displacement);
}

TEST(attachmentShapes, inPlaneAngleToDirection)
{
    tempFolder folder;
    writeShapes(folder.path);
    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.path.u16string());
    editMeshNode tooth = toothOf(profile::box);
    attachmentDescriptor record;
    ASSERT_TRUE(geometry.setShape(record, u"box.am"));
    ASSERT_TRUE(geometry.placeOnToothSurface(true, true, record, tooth, nullptr, {0.3f, 5, 0.2f}));
    matrix4f placement;
    record.getPlacementMatrix(placement);
    const point3f z = placement.transformVector({0, 0, 1});
    EXPECT_NEAR(attachmentModifierInterface::inPlaneAngleToDirection(record, z), 0.0f, 0.1f);
    EXPECT_NEAR(attachmentModifierInterface::inPlaneAngleToDirection(record, z * -1.0f), 180.0f, 0.1f);
    // Turned to a direction in the plane, the part's third axis follows it.
    ASSERT_TRUE(geometry.alignToDirection(record, {1, 0, 1}, tooth));
    EXPECT_LT(attachmentModifierInterface::inPlaneAngleToDirection(record, {1, 0, 1}), 0.5f);
    EXPECT_LT(baseGap(record, tooth), 0.05f);
}

TEST(attachmentShapes, generatedFolderBesideTheExecutable)
{
    const fs::path folder = NUX::OS::executableFolder() / "attachment";
    if (!fs::exists(folder))
        GTEST_SKIP() << "the attachment folder is made by the full build";
    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.u16string());
    ASSERT_EQ(geometry.shapes().size(), 4u);
    EXPECT_EQ(geometry.shapes()[0].fileName, u"Bevelled 3x2.am");
    for (const attachmentShape& shape : geometry.shapes()) EXPECT_NEAR(shape.referenceDirection.y, 1.0f, 1e-3f);
}
