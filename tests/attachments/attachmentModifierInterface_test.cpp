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

namespace {

// A box tooth 8 (x) x 6 (y) x 5 (z) mm standing on y = 0; with the identity
// tooth matrix its vestibular face is x = -4 and its long axis y.
editMeshNode boxTooth()
{
    editMeshNode tooth = attachmentShapeFile::makeShape(profile::box, 8.0f, 6.0f, 5.0f, 17, 11);
    tooth.getEditMesh()->computeEVEF();
    tooth.computeVertexFaceNormalizedNormals(true);
    return tooth;
}

// The part's centre on the tooth (world).
point3f centreOf(const attachmentDescriptor& record)
{
    matrix4f placement;
    record.getPlacementMatrix(placement);
    return placement.transformPoint({0, 0, 0});
}

} // namespace

// A part placed at a point of the vestibular face, measured.
bool placeAndMeasure(attachmentModifierInterface& geometry, attachmentDescriptor& record, int jaw, editMeshNode& tooth,
                     const point3f& at, attachmentFitRecord& fit)
{
    record.IndexGroup = jaw;
    record.Index = 5;
    record.FileName = u"box.am";
    return geometry.refitAndMeasure(record, &tooth, matrix4f(true), nullptr, at, fit);
}

TEST(attachmentSides, measuredDistancesToTheFourSides)
{
    tempFolder folder;
    writeShapes(folder.path);
    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.path.u16string());
    editMeshNode tooth = boxTooth();
    struct row {
        int jaw;
        point3f at;
        float distances[4]; // along the long axis to the crown and the root side, then across
    } rows[] = {
        {0, {-5, 2.0f, 0.5f}, {4.0f, 2.0f, 2.0f, 3.0f}},
        {0, {-5, 4.5f, -1.0f}, {1.5f, 4.5f, 3.5f, 1.5f}},
        // Lower jaw: the crown points down the tooth's y, and "across" turns.
        {1, {-5, 2.0f, 0.5f}, {2.0f, 4.0f, 3.0f, 2.0f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.jaw << " " << r.at.y << " " << r.at.z);
        attachmentDescriptor record;
        attachmentFitRecord fit;
        ASSERT_TRUE(placeAndMeasure(geometry, record, r.jaw, tooth, r.at, fit));
        EXPECT_NEAR(fit.centre.x, -4.0f, 1e-4f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(fit.sideDistances[i], r.distances[i], 0.011f) << i;
            EXPECT_NEAR(fit.sidePlanes[i].signedDistance(fit.centre), -r.distances[i], 0.011f) << i;
        }
        EXPECT_GT(fit.sectionMeshes[0].getEditMesh()->en(), 0u);
        EXPECT_EQ(fit.sectionMeshes[1].getRenderFlags(), 2);
    }

    // No tooth: the part is rebuilt, not placed, and nothing is measured.
    attachmentDescriptor record;
    attachmentFitRecord fit;
    ASSERT_TRUE(placeAndMeasure(geometry, record, 0, tooth, {-5, 2, 0.5f}, fit));
    EXPECT_FALSE(geometry.refitAndMeasure(record, nullptr, matrix4f(true), nullptr, {-5, 3, 0}, fit));
    for (float d : fit.sideDistances) EXPECT_EQ(d, 0.0f);
    // No shape: nothing at all.
    attachmentDescriptor none;
    EXPECT_FALSE(geometry.refitAndMeasure(none, &tooth, matrix4f(true), nullptr, {-5, 3, 0}, fit));
}

TEST(attachmentSides, sidePairBalancing)
{
    tempFolder folder;
    writeShapes(folder.path);
    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.path.u16string());
    editMeshNode box = boxTooth(), dome = toothOf(profile::dome);
    dome.computeVertexFaceNormalizedNormals(true);
    const point3f across{0, 0, 1};
    struct row {
        const char* what;
        int jaw;
        editMeshNode* tooth;
        point3f at;
        int a, b, section;
        point3f firstMove; // of the centre, (0, 0, 0): not checked
        point3f end;       // where the centre ends, x unchecked; y or z unchecked when NaN
    };
    const float any = std::numeric_limits<float>::quiet_NaN();
    const row rows[] = {
        // Distances 2.0 and 3.0 across: half their difference towards side 3.
        {"across, towards side 3", 0, &box, {-5, 2.0f, 0.5f}, 2, 3, 0, {0, 0, -0.5f}, {0, 2.0f, 0.0f}},
        {"across, towards side 2", 0, &box, {-5, 2.0f, -1.2f}, 2, 3, 0, {0, 0, 1.2f}, {0, 2.0f, 0.0f}},
        {"along the long axis", 0, &box, {-5, 4.4f, 0.5f}, 0, 1, 1, {0, -1.4f, 0}, {0, 3.0f, 0.5f}},
        {"lower jaw, along the long axis", 1, &box, {-5, 1.2f, -0.5f}, 0, 1, 1, {0, 1.8f, 0}, {0, 3.0f, -0.5f}},
        {"already balanced", 0, &box, {-5, 3.0f, 0.0f}, 2, 3, 0, {0, 0, 0}, {0, 3.0f, 0.0f}},
        {"curved crown, across", 0, &dome, {1.5f, 4.0f, 1.2f}, 2, 3, 0, {0, 0, 0}, {0, any, 0.0f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        attachmentDescriptor record;
        attachmentFitRecord fit;
        ASSERT_TRUE(placeAndMeasure(geometry, record, r.jaw, *r.tooth, r.at, fit));
        const point3f start = fit.centre;
        const float* d = fit.sideDistances;
        if (r.firstMove.length() > 0.0f) {
            // One pass: the centre moves by half the difference, towards the farther side.
            attachmentDescriptor once = record;
            attachmentFitRecord fitOnce = fit;
            const float half = std::abs(d[r.a] - d[r.b]) * 0.5f;
            EXPECT_NEAR(half, r.firstMove.length(), 0.011f);
            geometry.balanceSidePair(once, r.a, r.b, r.section, fitOnce, r.tooth, across, matrix4f(true), nullptr);
            const point3f moved = fitOnce.centre - start;
            EXPECT_NEAR(moved.y, r.firstMove.y, 0.011f);
            EXPECT_NEAR(moved.z, r.firstMove.z, 0.011f);
        }
        ASSERT_TRUE(geometry.balanceSidePair(record, r.a, r.b, r.section, fit, r.tooth, across, matrix4f(true), nullptr));
        EXPECT_LT(std::abs(d[r.a] - d[r.b]), 0.02f);
        if (!std::isnan(r.end.y)) {
            EXPECT_NEAR(fit.centre.y, r.end.y, 0.011f);
        }
        if (!std::isnan(r.end.z)) {
            EXPECT_NEAR(fit.centre.z, r.end.z, 0.011f);
        }
        // The part sits where it was measured, on the surface, turned to the direction.
        EXPECT_LT(centreOf(record).distance(fit.centre), 0.05f);
        EXPECT_LT(baseGap(record, *r.tooth), 0.05f);
        EXPECT_LT(attachmentModifierInterface::inPlaneAngleToDirection(record, across), 0.5f);
    }
}

TEST(attachmentSides, movesToADistanceAndCentres)
{
    tempFolder folder;
    writeShapes(folder.path);
    attachmentModifierInterface geometry;
    geometry.loadShapes(folder.path.u16string());
    editMeshNode tooth = boxTooth();
    const point3f across{0, 0, 1};
    struct row {
        int side, partner, section;
        float target;
        point3f end; // the centre's y and z afterwards
    } rows[] = {
        {2, 3, 0, 1.3f, {0, 2.0f, 1.2f}}, // closer to side 2 (z = 2.5)
        {3, 2, 0, 3.7f, {0, 2.0f, 1.2f}}, // farther from side 3 (z = -2.5)
        {0, 1, 1, 1.0f, {0, 5.0f, 0.5f}}, // closer to the crown side (y = 6)
        {2, 3, 0, 0.0f, {0, 2.0f, 0.5f}}, // within 0.01 of where it is: no move
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.side << " " << r.target);
        attachmentDescriptor record;
        attachmentFitRecord fit;
        ASSERT_TRUE(placeAndMeasure(geometry, record, 0, tooth, {-5, 2.0f, 0.5f}, fit));
        const attachmentDescriptor before = record;
        const float target = r.target > 0.0f ? r.target : fit.sideDistances[r.side] + 0.005f;
        ASSERT_TRUE(geometry.moveToSideDistance(record, r.side, r.partner, r.section, target, fit, &tooth, across,
                                                matrix4f(true), nullptr));
        EXPECT_NEAR(fit.sideDistances[r.side], target, 0.011f);
        EXPECT_NEAR(fit.centre.y, r.end.y, 0.011f);
        EXPECT_NEAR(fit.centre.z, r.end.z, 0.011f);
        EXPECT_LT(baseGap(record, tooth), 0.05f);
        if (r.target == 0.0f) {
            EXPECT_TRUE(record.isEqual(before));
        }
    }

    // Centred from a corner of the face: the middle of the face.
    attachmentDescriptor record;
    attachmentFitRecord fit;
    ASSERT_TRUE(placeAndMeasure(geometry, record, 0, tooth, {-5, 4.6f, -1.4f}, fit));
    ASSERT_TRUE(geometry.centreOnTooth(record, fit, &tooth, across, matrix4f(true), nullptr));
    EXPECT_NEAR(fit.centre.y, 3.0f, 0.011f);
    EXPECT_NEAR(fit.centre.z, 0.0f, 0.011f);

    // Without a tooth, or when a pass cannot place the part, the moves report
    // failure, and a failed measure (all distances zero) is no balance.
    ASSERT_TRUE(placeAndMeasure(geometry, record, 0, tooth, {-5, 2.0f, 0.5f}, fit));
    EXPECT_FALSE(geometry.balanceSidePair(record, 2, 3, 0, fit, nullptr, across, matrix4f(true), nullptr));
    EXPECT_FALSE(geometry.moveToSideDistance(record, 2, 3, 0, 1.0f, fit, nullptr, across, matrix4f(true), nullptr));
    editMeshNode noFaces;
    EXPECT_FALSE(geometry.balanceSidePair(record, 2, 3, 0, fit, &noFaces, across, matrix4f(true), nullptr));
    EXPECT_FALSE(geometry.refitAndMeasure(record, &noFaces, matrix4f(true), nullptr, {-5, 2, 0}, fit));
    for (float d : fit.sideDistances) EXPECT_EQ(d, 0.0f);
    EXPECT_FALSE(geometry.balanceSidePair(record, 2, 3, 0, fit, &tooth, across, matrix4f(true), nullptr));
    EXPECT_FALSE(geometry.moveToSideDistance(record, 2, 3, 0, 1.0f, fit, &tooth, across, matrix4f(true), nullptr));
}
