#include "attachments/bracketModifierInterface.h"
#include "attachments/attachmentShapeFile.h"
#include "engine_types/mesh/algo/selfIntersections.h"
#include "setup/setupDescriptor.h"
#include "setup/virtualSetupModifier.h"
#include "testing/archGenerator.h"
#include "testing/exactMeshCheck.h"
#include "testing/meshAudit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

using NUX::MESH::EDITING::editMeshNode;
using NUX::KNOBWRIGHT::bracketsLibraryDescriptor;
using matrix4f = NUX::MATH::matrix4<float>;
using point3f = NUX::MATH::point3<float>;
namespace fs = std::filesystem;
using attachmentShapeFile::profile;

namespace {

// A bracket library root with two brands: "Acme"/"Twin" offers a dome
// bracket with a jig on every tooth of jaw 0 and a box bracket without jig
// on tooth 3; "Other"/"Mini" offers the wedge on every tooth.
struct libraryFolder {
    fs::path root;
    libraryFolder()
    {
        root = fs::temp_directory_path() /
               ("bracketLibrary_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        bracketsLibraryDescriptor::setRootFolder(root);
        write(u"Acme", u"Twin", [](int jaw, int tooth) {
            std::vector<NUX::KNOBWRIGHT::bracketVariant> v;
            if (jaw == 0) v.push_back({u"dome.am", u"dome_jig.am", u""});
            if (jaw == 0 && tooth == 3) v.push_back({u"box.am", u"", u""});
            return v;
        });
        write(u"Other", u"Mini", [](int, int) {
            return std::vector<NUX::KNOBWRIGHT::bracketVariant>{{u"wedge.am", u"", u"missing_aux.am"}};
        });
        const fs::path acme = root / "Acme" / "Twin", other = root / "Other" / "Mini";
        shape(profile::dome, acme / "dome.am");
        shape(profile::box, acme / "box.am");
        shape(profile::box, acme / "dome_jig.am");
        shape(profile::wedge, other / "wedge.am");
    }
    ~libraryFolder()
    {
        bracketsLibraryDescriptor::setRootFolder({});
        fs::remove_all(root);
    }
    template <class F> static void write(const char16_t* brand, const char16_t* model, F variants)
    {
        bracketsLibraryDescriptor library;
        library.Brand = brand;
        library.Model = model;
        for (int j = 0; j < 2; ++j)
            for (int t = 0; t < 16; ++t) library.getVariants(j, t) = variants(j, t);
        ASSERT_TRUE(library.saveToXML());
    }
    static void shape(profile kind, const fs::path& path)
    {
        ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(kind, 3, 1.5f, 2, 9, 7),
                                                        matrix4f(true), path, bracketChannelTag));
    }
};

editMeshNode toothFixture()
{
    editMeshNode tooth = attachmentShapeFile::makeShape(profile::dome, 8.0f, 3.0f, 6.0f, 33, 25);
    tooth.getEditMesh()->computeEVEF();
    tooth.computeVertexFaceNormalizedNormals(true);
    return tooth;
}

bracketDescriptor bracketOn(int tooth, const char16_t* brand, const char16_t* model)
{
    bracketDescriptor b;
    b.IndexGroup = 0;
    b.Index = tooth;
    b.Brand = brand;
    b.Model = model;
    return b;
}

// Farthest the part's base (its selected vertices and, with faceSamples,
// points spread over the faces they span: a grid of 12 per face, corners
// left out) stands from the tooth's surface.
float baseGap(const attachmentDescriptor& record, editMeshNode& tooth, bool faceSamples = false)
{
    matrix4f placement;
    record.getPlacementMatrix(placement);
    float worst = 0.0f;
    const auto* mesh = record.mesh->getEditMesh();
    const auto gapAt = [&](const point3f& p) {
        float d = 0;
        point3f c;
        std::uint32_t f = 0;
        EXPECT_TRUE(tooth.getClosestPoint(placement.transformPoint(p), 1e30f, d, c, f));
        worst = std::max(worst, d);
    };
    for (std::uint32_t v = 0; v < mesh->vn(); ++v)
        if (mesh->isVertSelected(v)) gapAt(mesh->vPos(v));
    constexpr int steps = 4;
    for (std::uint32_t f = 0; f < mesh->fn() && faceSamples; ++f) {
        if (mesh->isFaceDeleted(f) || mesh->F2VNUM(f) != 3) continue;
        const std::uint32_t a = mesh->fV(f, 0), b = mesh->fV(f, 1), c = mesh->fV(f, 2);
        if (!mesh->isVertSelected(a) || !mesh->isVertSelected(b) || !mesh->isVertSelected(c)) continue;
        const point3f &pa = mesh->vPos(a), &pb = mesh->vPos(b), &pc = mesh->vPos(c);
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j) {
                const int k = steps - i - j;
                if (i == steps || j == steps || k == steps) continue;
                gapAt((pa * float(i) + pb * float(j) + pc * float(k)) * (1.0f / float(steps)));
            }
    }
    return worst;
}

// Crossings of the line p + t dir with the non-vertical faces of mesh and the
// heights t at which it crosses them.
std::vector<float> crossings(const editMeshNode& node, const point3f& p, const point3f& dir)
{
    std::vector<float> ts;
    auto* mesh = const_cast<editMeshNode&>(node).getEditMesh();
    for (std::uint32_t f = 0; f < mesh->fn(); ++f) {
        if (mesh->isFaceDeleted(f)) continue;
        const auto& face = mesh->F(f);
        const point3f a = mesh->vPos(mesh->FV(f, 0).vertex);
        for (std::uint32_t i = 1; i + 1 < face.count; ++i) {
            const point3f b = mesh->vPos(mesh->FV(f, i).vertex), c = mesh->vPos(mesh->FV(f, i + 1).vertex);
            const point3f e1 = b - a, e2 = c - a, h = dir.cross(e2);
            const float det = e1.dot(h);
            if (std::abs(det) < 1e-9f) continue;
            const point3f s = p - a;
            const float u = s.dot(h) / det;
            const point3f q = s.cross(e1);
            const float w = dir.dot(q) / det;
            if (u < 0 || w < 0 || u + w > 1) continue;
            const point3f n = e1.cross(e2);
            if (std::abs(n.dot(dir)) < 0.05f * n.length()) continue; // a wall along the line
            ts.push_back(e2.dot(q) / det);
        }
    }
    return ts;
}

// The faces of one FDI label of a fixture mesh, with normals.
editMeshNode crownOf(const NUX::fixtures::fixtureMesh& mesh, int fdi)
{
    editMeshNode node;
    std::vector<std::uint32_t> map(mesh.vertices.size(), 0xFFFFFFFFu);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (mesh.labels[f] != fdi) continue;
        std::uint32_t v[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t p = mesh.faces[f][c];
            if (map[p] == 0xFFFFFFFFu) {
                const auto q = mesh.vertex(p);
                map[p] = node.addVertex(float(q.x), float(q.y), float(q.z));
            }
            v[c] = map[p];
        }
        node.addTriFace(v[0], v[1], v[2]);
    }
    node.getEditMesh()->computeEVEF();
    node.computeVertexFaceNormalizedNormals(true);
    return node;
}

// The sheets of mesh the line p + t dir crosses: crossings closer than the
// fit tolerance are one sheet (a remeshed surface may fold by less than that
// at its rim). Their heights t, ascending.
std::vector<float> sheetsAlong(const editMeshNode& node, const point3f& p, const point3f& dir)
{
    std::vector<float> ts = crossings(node, p, dir);
    std::sort(ts.begin(), ts.end());
    std::vector<float> sheets;
    for (float t : ts)
        if (sheets.empty() || t - sheets.back() > 0.05f) sheets.push_back(t);
    return sheets;
}

NUX::fixtures::fixtureMesh toFixture(const editMeshNode& node)
{
    const auto& m = *node.getEditMesh();
    NUX::fixtures::fixtureMesh f;
    for (std::uint32_t v = 0; v < m.vn(); ++v) f.vertices.push_back({m.vPos(v).x, m.vPos(v).y, m.vPos(v).z});
    for (std::uint32_t i = 0; i < m.fn(); ++i) {
        if (m.isFaceDeleted(i)) continue;
        for (std::uint32_t k = 1; k + 1 < m.F2VNUM(i); ++k) f.faces.push_back({m.F2V(i, 0), m.F2V(i, k), m.F2V(i, k + 1)});
    }
    f.removeUnusedVertices();
    return f;
}

} // namespace

TEST(bracketFitting, placedBracketLiesOnToothAndItsClosedKeyEnclosesItWithoutUndercut)
{
    libraryFolder folder;
    bracketModifierInterface geometry;
    // The dome crown, and the upper canine of a generated arch (an open
    // crown surface bordered at the gum line) at a point off its buccal face.
    editMeshNode dome = toothFixture();
    NUX::fixtures::archParams params;
    params.seed = 5;
    const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
    const NUX::fixtures::toothTruth* truth = arches.upper.tooth(13);
    ASSERT_NE(truth, nullptr);
    editMeshNode canine = crownOf(arches.upper.mesh, 13);
    const auto at = [](const NUX::fixtures::vec3& v) { return point3f{float(v.x), float(v.y), float(v.z)}; };
    struct toothCase {
        const char* what;
        editMeshNode* tooth;
        point3f point;
    } teeth[] = {{"dome", &dome, {1.5f, 4.0f, 0.8f}},
                 {"canine", &canine, at(truth->centre) + at(truth->buccal) * float(truth->size.y)}};
    for (const toothCase& tc : teeth) {
        for (const char16_t* name : {u"dome.am", u"box.am"}) {
            SCOPED_TRACE(std::string(tc.what) + " " + std::string(name, name + 3));
            editMeshNode& tooth = *tc.tooth;
            bracketDescriptor bracket = bracketOn(3, u"Acme", u"Twin");
            ASSERT_TRUE(geometry.setShape(bracket, name));
            ASSERT_TRUE(geometry.placeOnToothSurface(true, true, bracket, tooth, nullptr, tc.point));
            EXPECT_LT(baseGap(bracket, tooth), 0.05f);

            bracketDescriptor key;
            key.mesh = std::make_unique<editMeshNode>();
            ASSERT_TRUE(geometry.computeBracketKey(bracket, key, tooth));
            EXPECT_EQ(key.Thickness, 1.0f);
            EXPECT_TRUE(key.FileName.empty());
            EXPECT_EQ(key.Index, 3);
            ASSERT_GT(key.mesh->getEditMesh()->liveFn(), 0u);

            // A closed, manifold, consistently oriented shell in one piece.
            const NUX::fixtures::meshAudit a = NUX::fixtures::meshAudit::of(toFixture(*key.mesh));
            EXPECT_TRUE(a.isClosed()) << a.borderEdges << " border edges";
            EXPECT_TRUE(a.isCleanManifold()) << a.nonManifoldEdges << " " << a.misorientedEdges << " "
                                             << a.nonManifoldVertices << " " << a.degenerateFaces;
            EXPECT_EQ(a.components, 1u);
            // Pressing the closing onto the tooth folds none of it through the key.
            EXPECT_EQ(NUX::MESH::ALGO::CLEANING::findSelfIntersectingFaces(*key.mesh->getEditMesh()).size(), 0u);

            // Key and bracket share their frame. Without undercut along the
            // insertion axis, every line along it meets the key twice (in and
            // out); through the body it goes in under the body and out above it.
            matrix4f placement;
            key.getPlacementMatrix(placement);
            const point3f axis = bracket.referenceDirection * (1.0f / bracket.referenceDirection.length());
            const auto* mesh = bracket.mesh->getEditMesh();
            int checked = 0;
            float deepest = 0.0f;
            for (std::uint32_t v = 0; v < mesh->vn(); ++v) {
                if (mesh->isVertSelected(v)) continue;
                const point3f p = mesh->vPos(v) + point3f{0.013f, 0.0f, 0.007f};
                const std::vector<float> sheets = sheetsAlong(*key.mesh, p, axis);
                ASSERT_EQ(sheets.size(), 2u) << "vertex " << v;
                EXPECT_LT(sheets.front(), 0.0f) << "vertex " << v;
                EXPECT_GT(sheets.back(), -0.01f) << "vertex " << v;
                // The key fills the gap down to the tooth: its bottom lies on or
                // in the tooth, pressed in by less than the 3 mm the pressing
                // allows.
                const point3f bottom = placement.transformPoint(p + axis * sheets.front());
                const point3f n = placement.transformVector(axis).normalized();
                const std::vector<float> up = crossings(tooth, bottom, n);
                const int above = int(std::count_if(up.begin(), up.end(), [](float t) { return t > 0; }));
                float distance = 0;
                point3f closest;
                std::uint32_t face = 0;
                ASSERT_TRUE(tooth.getClosestPoint(bottom, 1e30f, distance, closest, face));
                EXPECT_TRUE(above % 2 == 1 || distance < 0.05f) << "vertex " << v << " " << distance;
                if (above % 2 == 1) deepest = std::max(deepest, distance);
                ++checked;
            }
            EXPECT_GT(checked, 20);
            EXPECT_LT(deepest, 3.0f);

            // Lines over the whole footprint: none crosses more than twice.
            const auto box = key.mesh->computedBoundingBoxRef(true);
            point3f u = axis.cross({0, 0, 1});
            if (u.length() < 0.1f) u = axis.cross({1, 0, 0});
            u = u.normalized();
            const point3f w = axis.cross(u).normalized();
            const point3f c = (box.min + box.max) * 0.5f;
            const float r = (box.max - box.min).length() * 0.5f;
            int lines = 0;
            for (int i = -20; i <= 20; ++i)
                for (int j = -20; j <= 20; ++j) {
                    const point3f p = c + u * (r * float(i) / 20.0f + 0.0031f) + w * (r * float(j) / 20.0f + 0.0017f);
                    const std::vector<float> sheets = sheetsAlong(*key.mesh, p, axis);
                    if (sheets.empty()) continue;
                    EXPECT_EQ(sheets.size(), 2u) << i << " " << j;
                    ++lines;
                }
            EXPECT_GT(lines, 50);
        }
    }

    bracketDescriptor empty = bracketOn(3, u"Acme", u"Twin"), key;
    empty.mesh = std::make_unique<editMeshNode>();
    empty.FileName = u"dome.am";
    key.mesh = std::make_unique<editMeshNode>();
    EXPECT_FALSE(geometry.computeBracketKey(empty, key, dome));
    EXPECT_EQ(key.Thickness, 1.0f);
    EXPECT_TRUE(key.FileName.empty());
    EXPECT_EQ(key.Brand, u"Acme");
}

// Every crown of both generated arches, narrow lower incisors included: a
// bracket and an attachment of each shape, placed in the middle of the
// buccal face, lie on the crown within 0.05 mm over their whole base (its
// faces sampled between the vertices, not only at them); placed there and
// off the middle they stay sound (exact check); the bracket's key is closed,
// manifold, oriented, in one piece and crosses nowhere (exact check).
TEST(bracketFitting, everyCrownOfBothArchesTakesABracketAndAClosedKey)
{
    libraryFolder folder;
    bracketModifierInterface geometry;
    attachmentModifierInterface attachments;
    attachments.channelTag = bracketChannelTag;
    attachments.loadShapes((folder.root / "Acme" / "Twin").u16string());
    const auto at = [](const NUX::fixtures::vec3& v) { return point3f{float(v.x), float(v.y), float(v.z)}; };
    // Shifts along the crown's width and height, as shares of them. Off the
    // middle (towards the gum, and mesially) a base may hang past the crown's
    // border or beside a narrow incisor, where nothing lies under it to press
    // onto: there the part need only stay sound.
    const struct shift {
        float mesial, occlusal;
    } shifts[] = {{0, 0}, {0, -0.15f}, {0.15f, 0}};
    std::ostringstream failures;
    int failed = 0, placed = 0, keys = 0;
    float worstVertices = 0.0f, worstFaces = 0.0f;
    const auto fail = [&](int triangles, int fdi, const char* what, const char16_t* name, const shift& s,
                          const auto& detail) {
        ++failed;
        failures << triangles << " " << fdi << " " << what << " " << std::string(name, name + 3) << " at (" << s.mesial
                 << ", " << s.occlusal << "): " << detail << "\n";
    };
    for (const int triangles : {30000, 60000}) {
        NUX::fixtures::archParams params;
        params.seed = 5;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = triangles;
        const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
        for (const auto* arch : {&arches.upper, &arches.lower}) {
            for (const auto& truth : arch->teeth) {
                editMeshNode crown = crownOf(arch->mesh, truth.fdi);
                for (const shift& s : shifts) {
                    const point3f point = at(truth.centre) + at(truth.buccal) * float(truth.size.y) +
                                          at(truth.mesial) * (s.mesial * float(truth.size.x)) +
                                          at(truth.occlusal) * (s.occlusal * float(truth.size.z));
                    for (const char16_t* name : {u"dome.am", u"box.am"}) {
                        bracketDescriptor bracket = bracketOn(3, u"Acme", u"Twin");
                        ASSERT_TRUE(geometry.setShape(bracket, name));
                        attachmentDescriptor attachment;
                        attachment.IndexGroup = 0;
                        attachment.Index = 3;
                        ASSERT_TRUE(attachments.setShape(attachment, name));
                        const bool placedParts[] = {
                            geometry.placeOnToothSurface(true, true, bracket, crown, nullptr, point),
                            attachments.placeOnToothSurface(true, true, attachment, crown, nullptr, point)};
                        const attachmentDescriptor* parts[] = {&bracket, &attachment};
                        const char* what[] = {"bracket", "attachment"};
                        for (int k = 0; k < 2; ++k) {
                            ++placed;
                            if (!placedParts[k]) {
                                fail(triangles, truth.fdi, what[k], name, s, "not placed");
                                continue;
                            }
                            if (s.mesial == 0.0f && s.occlusal == 0.0f) {
                                const float atVertices = baseGap(*parts[k], crown);
                                const float overFaces = baseGap(*parts[k], crown, true);
                                worstVertices = std::max(worstVertices, atVertices);
                                worstFaces = std::max(worstFaces, overFaces);
                                if (overFaces >= 0.05f)
                                    fail(triangles, truth.fdi, what[k], name, s,
                                         "base " + std::to_string(overFaces) + " mm off");
                            }
                            // Pressing and refining the base folds nothing.
                            matrix4f placement;
                            parts[k]->getPlacementMatrix(placement);
                            editMeshNode world = *parts[k]->mesh;
                            for (std::uint32_t v = 0; v < world.vn(); ++v)
                                world.vPos(v) = placement.transformPoint(world.vPos(v));
                            const auto report = NUX::fixtures::exactCheck(toFixture(world));
                            if (!report.sound() || report.components != 1)
                                fail(triangles, truth.fdi, what[k], name, s, report);
                        }
                        if (s.mesial != 0.0f || s.occlusal != 0.0f || !placedParts[0])
                            continue;
                        bracketDescriptor key;
                        key.mesh = std::make_unique<editMeshNode>();
                        ++keys;
                        if (!geometry.computeBracketKey(bracket, key, crown)) {
                            fail(triangles, truth.fdi, "key", name, s, "not built");
                            continue;
                        }
                        const auto report = NUX::fixtures::exactCheck(toFixture(*key.mesh));
                        if (!report.closed() || !report.manifold() || report.misorientedEdges != 0 ||
                            report.crossingPairs != 0 || report.components != 1)
                            fail(triangles, truth.fdi, "key", name, s, report);
                    }
                }
            }
        }
    }
    std::printf("parts on every crown: bases within %.4f mm at their vertices, %.4f mm over their faces "
                "(%d placed, %d keys)\n",
                worstVertices, worstFaces, placed, keys);
    EXPECT_GT(placed, 600);
    EXPECT_GT(keys, 100);
    EXPECT_EQ(failed, 0) << failures.str();
}

TEST(bracketFitting, keyClosingIsPressedOnlyOntoAToothWithinReach)
{
    libraryFolder folder;
    bracketModifierInterface geometry;
    editMeshNode tooth = toothFixture();
    bracketDescriptor bracket = bracketOn(3, u"Acme", u"Twin");
    ASSERT_TRUE(geometry.setShape(bracket, u"box.am"));
    ASSERT_TRUE(geometry.placeOnToothSurface(true, true, bracket, tooth, nullptr, {1.5f, 4.0f, 0.8f}));
    const point3f n = bracket.Plane.normal;
    struct row {
        float drop; // how far the tooth is moved away along -n
        bool pressed;
    } rows[] = {{0.0f, true}, {5.0f, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.drop);
        editMeshNode away = tooth;
        for (std::uint32_t v = 0; v < away.vn(); ++v) away.vPos(v) = away.vPos(v) - n * r.drop;
        away.computeVertexFaceNormalizedNormals(true);
        bracketDescriptor key;
        key.mesh = std::make_unique<editMeshNode>();
        ASSERT_TRUE(geometry.computeBracketKey(bracket, key, away));
        // The pressed vertices of the closing are marked red.
        const auto* mesh = key.mesh->getEditMesh();
        std::uint32_t red = 0, closing = 0;
        float lowest = 1e9f, highest = -1e9f;
        const point3f axis = bracket.referenceDirection * (1.0f / bracket.referenceDirection.length());
        for (std::uint32_t v = 0; v < mesh->vn(); ++v) {
            if (mesh->isVertDeleted(v) || !mesh->isVertSelected(v)) continue;
            ++closing;
            const auto c = key.mesh->vCol(v);
            if (c.r == 0xff && c.g == 0 && c.b == 0) ++red;
            lowest = std::min(lowest, mesh->vPos(v).dot(axis));
            highest = std::max(highest, mesh->vPos(v).dot(axis));
        }
        ASSERT_GT(closing, 8u);
        if (r.pressed) {
            EXPECT_EQ(red, closing);
        } else {
            // 3.75 mm or more below the closing: it stays flat where it was closed.
            EXPECT_EQ(red, 0u);
            EXPECT_LT(highest - lowest, 0.02f);
        }
        EXPECT_TRUE(NUX::fixtures::meshAudit::of(toFixture(*key.mesh)).isClosed());
    }
}

// Keys of the shipped library's shapes and sizes on crowns of a generated
// arch, each also built from slightly moved inputs (the crown jittered by a
// fraction of a micrometre, the picked point shifted, crown and point turned
// by a hair): what other rounding in another build amounts to. Every key is
// a closed, manifold shell crossing itself nowhere by the exact check.
TEST(bracketFitting, keysStaySoundWhenTheirInputsMoveByAHair)
{
    libraryFolder folder;
    struct shapeRow {
        const char16_t* name;
        profile kind;
        float width, height, depth;
    } shapes[] = {{u"incisor.am", profile::dome, 3.0f, 1.6f, 2.6f},
                  {u"lower.am", profile::dome, 2.4f, 1.5f, 2.2f},
                  {u"canine.am", profile::dome, 3.4f, 1.8f, 3.0f},
                  {u"premolar.am", profile::box, 3.2f, 1.7f, 2.8f},
                  {u"molar.am", profile::box, 4.0f, 1.8f, 3.2f},
                  {u"tube.am", profile::wedge, 3.6f, 1.5f, 2.4f}};
    libraryFolder::write(u"Road", u"Small", [&](int, int) {
        std::vector<NUX::KNOBWRIGHT::bracketVariant> v;
        for (const shapeRow& s : shapes) v.push_back({s.name, u"", u""});
        return v;
    });
    for (const shapeRow& s : shapes)
        ASSERT_TRUE(attachmentShapeFile::writeShapeFile(attachmentShapeFile::makeShape(s.kind, s.width, s.height,
                                                                                       s.depth, 11, 9),
                                                        matrix4f(true), folder.root / "Road" / "Small" / s.name,
                                                        bracketChannelTag));
    NUX::fixtures::archParams params;
    params.seed = 5;
    params.kind = NUX::fixtures::archKind::scan;
    const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
    const auto at = [](const NUX::fixtures::vec3& v) { return point3f{float(v.x), float(v.y), float(v.z)}; };
    struct placementRow {
        bool upper;
        int fdi;
        const char16_t* shape;
    } placements[] = {{true, 11, u"incisor.am"},  {true, 13, u"canine.am"}, {true, 14, u"premolar.am"},
                      {true, 16, u"molar.am"},    {false, 31, u"lower.am"}, {false, 33, u"canine.am"},
                      {false, 36, u"tube.am"},    {false, 46, u"molar.am"}};
    struct perturbation {
        const char* what;
        float jitter;   // each coordinate of the crown, up to this far
        float shift;    // the picked point along the crown's mesial axis
        float turnDeg;  // crown and point about the crown's occlusal axis through its centre
    } perturbations[] = {{"as is", 0, 0, 0}, {"jittered", 2e-4f, 0, 0}, {"shifted", 0, 0.01f, 0},
                         {"turned", 0, 0, 0.02f}};
    bracketModifierInterface geometry;
    int built = 0;
    for (const placementRow& row : placements) {
        const NUX::fixtures::archFixture& arch = row.upper ? arches.upper : arches.lower;
        const NUX::fixtures::toothTruth* truth = arch.tooth(row.fdi);
        ASSERT_NE(truth, nullptr) << row.fdi;
        const editMeshNode crown = crownOf(arch.mesh, row.fdi);
        const point3f centre = at(truth->centre), mesial = at(truth->mesial), occlusal = at(truth->occlusal);
        for (const perturbation& p : perturbations) {
            SCOPED_TRACE(std::to_string(row.fdi) + " " + p.what);
            editMeshNode tooth = crown;
            point3f point = centre + at(truth->buccal) * float(truth->size.y) + mesial * p.shift;
            std::mt19937 random(unsigned(row.fdi));
            std::uniform_real_distribution<float> hair(-p.jitter, p.jitter);
            matrix4f turn(true);
            turn.setRotateDeg(p.turnDeg, occlusal);
            const auto turned = [&](const point3f& q) { return centre + turn.transformVector(q - centre); };
            for (std::uint32_t v = 0; v < tooth.vn(); ++v) {
                point3f q = turned(tooth.vPos(v));
                if (p.jitter > 0) q = q + point3f{hair(random), hair(random), hair(random)};
                tooth.vPos(v) = q;
            }
            point = turned(point);
            tooth.getEditMesh()->computeEVEF();
            tooth.computeVertexFaceNormalizedNormals(true);
            bracketDescriptor bracket = bracketOn(3, u"Road", u"Small");
            ASSERT_TRUE(geometry.setShape(bracket, row.shape));
            ASSERT_TRUE(geometry.placeOnToothSurface(true, true, bracket, tooth, nullptr, point));
            bracketDescriptor key;
            key.mesh = std::make_unique<editMeshNode>();
            ASSERT_TRUE(geometry.computeBracketKey(bracket, key, tooth));
            const auto report = NUX::fixtures::exactCheck(toFixture(*key.mesh));
            EXPECT_TRUE(report.closed() && report.manifold() && report.misorientedEdges == 0) << report;
            EXPECT_EQ(report.crossingPairs, 0u) << report;
            ++built;
        }
    }
    EXPECT_EQ(built, 32);
}

TEST(bracketFitting, libraryShapesJigsAndSwitch)
{
    libraryFolder folder;
    bracketModifierInterface geometry;
    geometry.openLibrary(u"Acme", u"Twin");
    // 16 dome listings plus the box on tooth 3.
    ASSERT_EQ(geometry.shapes().size(), 17u);
    EXPECT_EQ(geometry.shapes()[3].fileName, u"dome.am");
    EXPECT_EQ(geometry.shapes()[4].fileName, u"box.am");
    EXPECT_TRUE(geometry.shapes()[0].jigMesh);
    EXPECT_FALSE(geometry.shapes()[4].jigMesh);

    bracketDescriptor a = bracketOn(3, u"Acme", u"Twin"), b = bracketOn(5, u"Acme", u"Twin");
    ASSERT_TRUE(geometry.setShape(a, u"dome.am"));
    ASSERT_TRUE(geometry.setShape(b, u"dome.am"));
    EXPECT_NE(geometry.jigOfTooth[0][3], nullptr);
    EXPECT_NE(geometry.jigOfTooth[0][5], nullptr);
    EXPECT_EQ(geometry.auxJigOfTooth[0][3], nullptr);
    ASSERT_TRUE(geometry.setShape(b, u"box.am")); // no jig
    EXPECT_EQ(geometry.jigOfTooth[0][5], nullptr);

    // Opening the open library again changes nothing.
    const editMeshNode* before = geometry.shapes()[0].mesh.get();
    geometry.openLibrary(u"Acme", u"Twin");
    EXPECT_EQ(geometry.shapes()[0].mesh.get(), before);
    EXPECT_NE(geometry.jigOfTooth[0][3], nullptr);

    // A bracket of another brand switches the library and clears the jig
    // tables of every other tooth; an unreadable aux jig leaves its slot empty.
    bracketDescriptor c = bracketOn(7, u"Other", u"Mini");
    ASSERT_TRUE(geometry.setShape(c, u"wedge.am"));
    EXPECT_EQ(geometry.openedLibrary().Brand, u"Other");
    EXPECT_EQ(geometry.shapes().size(), 32u);
    EXPECT_EQ(geometry.jigOfTooth[0][3], nullptr);
    EXPECT_EQ(geometry.auxJigOfTooth[0][7], nullptr);
    EXPECT_FALSE(geometry.setShape(c, u"dome.am"));
    // And back.
    ASSERT_TRUE(geometry.setShape(a, u"dome.am"));
    EXPECT_EQ(geometry.shapes().size(), 17u);
    EXPECT_NE(geometry.jigOfTooth[0][3], nullptr);

    // A missing catalogue: no shapes, every bracket of it fails.
    bracketDescriptor d = bracketOn(3, u"Nobody", u"None");
    EXPECT_FALSE(geometry.setShape(d, u"dome.am"));
    EXPECT_TRUE(geometry.shapes().empty());
    EXPECT_EQ(geometry.jigOfTooth[0][3], nullptr);
    // A record off the teeth leaves the jig tables alone.
    ASSERT_TRUE(geometry.setShape(a, u"dome.am"));
    bracketDescriptor off = bracketOn(16, u"Acme", u"Twin");
    geometry.setShape(off, u"dome.am");
    EXPECT_NE(geometry.jigOfTooth[0][3], nullptr);
}

TEST(bracketFitting, layerRefitKeepsBracketsWhoseShapeIsMissing)
{
    libraryFolder folder;
    bracketModifierInterface geometry;
    editMeshNode tooth = toothFixture();
    std::array<bracketDescriptor, 16> brackets;
    std::array<editMeshNode, 16> jigs, auxJigs;
    std::array<editMeshNode*, 16> teeth{};
    for (int k = 0; k < 16; ++k) teeth[k] = &tooth;
    struct slot {
        int k;
        const char16_t* shape;
    } slots[] = {{2, u"dome.am"}, {3, u"box.am"}, {4, u"dome.am"}};
    for (const slot& s : slots) {
        brackets[s.k] = bracketOn(s.k, u"Acme", u"Twin");
        ASSERT_TRUE(geometry.setShape(brackets[s.k], s.shape));
        ASSERT_TRUE(geometry.placeOnToothSurface(true, true, brackets[s.k], tooth, nullptr, {1.5f, 4.0f, 0.8f}));
    }
    // The dome on tooth 4 names a shape the library no longer offers.
    brackets[4].FileName = u"gone.am";
    jigs[9] = tooth; // stale jig of an empty slot

    geometry.refitBracketsOfLayer(brackets, jigs, auxJigs, teeth);
    EXPECT_TRUE(brackets[2].isValid());
    EXPECT_TRUE(brackets[3].isValid());
    EXPECT_LT(baseGap(brackets[2], tooth), 0.05f);
    EXPECT_GT(jigs[2].getEditMesh()->liveFn(), 0u);
    EXPECT_EQ(jigs[3].getEditMesh()->vn(), 0u); // box has no jig
    EXPECT_TRUE(brackets[4].isValid()) << "kept as placed";
    EXPECT_EQ(brackets[4].FileName, u"gone.am");
    EXPECT_EQ(jigs[4].getEditMesh()->vn(), 0u);
    EXPECT_EQ(jigs[9].getEditMesh()->vn(), 0u);
}

TEST(bracketFitting, generatedLibraryBesideTheExecutable)
{
    bracketsLibraryDescriptor::setRootFolder({});
    if (!fs::exists(bracketsLibraryDescriptor::getRootFolder() / "Nux" / "Twin018"))
        GTEST_SKIP() << "the brackets folder is made by the full build";
    std::vector<NUX::wstring> brands;
    bracketsLibraryDescriptor::findBrand(brands);
    ASSERT_EQ(brands, std::vector<NUX::wstring>{u"Nux"});
    bracketModifierInterface geometry;
    geometry.openLibrary(u"Nux", u"Twin018");
    // One bracket per tooth of both jaws, plus a tube on the six molars of each.
    ASSERT_EQ(geometry.shapes().size(), 32u + 12u);
    editMeshNode tooth = toothFixture();
    bracketDescriptor molar = bracketOn(0, u"Nux", u"Twin018");
    ASSERT_TRUE(geometry.setShape(molar, u"molar.bm"));
    EXPECT_NE(geometry.jigOfTooth[0][0], nullptr);
    ASSERT_TRUE(geometry.placeOnToothSurface(true, true, molar, tooth, nullptr, {0.5f, 4.0f, 0.3f}));
    EXPECT_LT(baseGap(molar, tooth), 0.05f);
    ASSERT_TRUE(geometry.setShape(molar, u"molar tube.bm"));
    EXPECT_EQ(geometry.jigOfTooth[0][0], nullptr);
}

namespace {

// A segmented jaw whose teeth 3 and 5 are dome crowns side by side, with a
// virtual setup of two layers.
struct segmentedJaw {
    setupDescriptor setup;
    virtualSetupModifier jaw{0};
    segmentedJaw()
    {
        toothSegmentationDescriptor& s = setup.segmentation;
        for (int t : {3, 5}) {
            editMeshNode crown = toothFixture();
            for (std::uint32_t v = 0; v < crown.vn(); ++v) crown.vPos(v) = crown.vPos(v) + point3f{float(t) * 3, 0, 0};
            crown.computeVertexFaceNormalizedNormals(true);
            s.teeth[t] = crown;
            s.extractionPlugs[t] = crown;
            s.cutOutlines[t].controlPoints.emplace_back(point3f{float(t) * 3, 0, 0}, 0u, 0u);
            s.userOutlines[t].controlPoints.emplace_back(point3f{float(t) * 3, 0, 0}, 0u, 0u);
        }
        s.gingiva[0] = toothFixture();
        setup.virtualSetup.layers.resize(2);
        jaw.setup = &setup;
        jaw.virtualSetup = &setup.virtualSetup;
    }
};

// The tooth lifted along y and slightly stretched: what a position does to
// the surface under a part.
editMeshNode moved(const editMeshNode& tooth, float lift, float stretch)
{
    editMeshNode out = tooth;
    for (std::uint32_t v = 0; v < out.vn(); ++v) {
        point3f& p = out.getEditMesh()->vPos(v);
        p = {p.x, stretch * p.y + lift, p.z};
    }
    out.computeVertexFaceNormalizedNormals(true);
    return out;
}

} // namespace

TEST(bracketFitting, refitOfAllLayersKeepsEveryBracketOnItsToothInThatLayer)
{
    libraryFolder folder;
    bracketModifierInterface geometry;
    segmentedJaw context;
    ASSERT_TRUE(context.setup.segmentation.isValid());
    ASSERT_EQ(context.jaw.getPositionCount(), 3u);
    editMeshNode* segmented[2] = {&context.setup.segmentation.teeth[3], &context.setup.segmentation.teeth[5]};

    // Teeth per layer: layer 1 lifts tooth 3 and stretches tooth 5; layer 2
    // flags tooth 5, which then comes from the replacements.
    editMeshNode layerOne[2] = {moved(*segmented[0], 0.2f, 1.0f), moved(*segmented[1], 0.0f, 1.05f)};
    editMeshNode layerTwo3 = moved(*segmented[0], -0.15f, 1.0f);
    editMeshNode replacement5 = moved(*segmented[1], 0.3f, 0.98f);
    jawToothMeshes teeth;
    teeth.teeth[3] = segmented[0];
    teeth.teeth[5] = segmented[1];
    teeth.replacements[5] = &replacement5;
    std::vector<layerToothMeshes> perLayer(2);
    perLayer[0].teeth[3] = &layerOne[0];
    perLayer[0].teeth[5] = &layerOne[1];
    perLayer[1].teeth[3] = &layerTwo3;
    perLayer[1].teeth[5] = segmented[1];
    perLayer[1].flags[5] = 1;

    // Every position gets a dome on tooth 3 and a box on tooth 5, placed on
    // the teeth as segmented; layer 2's box names a shape that is gone.
    for (std::uint64_t n = 0; n < 3; ++n) {
        vsLayerDescriptor& layer = *context.jaw.layerAt(n);
        for (int t : {3, 5}) {
            bracketDescriptor& b = layer.brackets[t] = bracketOn(t, u"Acme", u"Twin");
            ASSERT_TRUE(geometry.setShape(b, t == 3 ? u"dome.am" : u"box.am"));
            const point3f at = point3f{1.5f + float(t) * 3, 4.0f, 0.8f};
            ASSERT_TRUE(geometry.placeOnToothSurface(true, true, b, *teeth.teeth[t], nullptr, at));
        }
        layer.jigModels[9] = *segmented[0]; // stale jig of an empty slot
    }
    context.jaw.layerAt(2)->brackets[5].FileName = u"gone.am";

    geometry.refitBracketsOfAllLayers(context.jaw, teeth, &perLayer);
    editMeshNode* on[3][2] = {{segmented[0], segmented[1]}, {&layerOne[0], &layerOne[1]}, {&layerTwo3, nullptr}};
    for (std::uint64_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        vsLayerDescriptor& layer = *context.jaw.layerAt(n);
        ASSERT_TRUE(layer.brackets[3].isValid());
        EXPECT_LT(baseGap(layer.brackets[3], *on[n][0]), 0.05f);
        EXPECT_GT(layer.jigModels[3].getEditMesh()->liveFn(), 0u); // the dome's jig
        EXPECT_EQ(layer.jigModels[9].vn(), 0u);
        if (n < 2) {
            ASSERT_TRUE(layer.brackets[5].isValid());
            EXPECT_LT(baseGap(layer.brackets[5], *on[n][1]), 0.05f);
            EXPECT_EQ(layer.jigModels[5].vn(), 0u); // the box has none
        } else {
            // Its shape is gone from the library: the bracket stays as placed,
            // without jigs.
            ASSERT_TRUE(layer.brackets[5].isValid());
            EXPECT_EQ(layer.brackets[5].FileName, u"gone.am");
            EXPECT_EQ(layer.jigModels[5].vn(), 0u);
        }
    }

    // The flagged tooth of layer 2 takes the replacement.
    EXPECT_EQ(attachmentModifierInterface::toothOfPosition(2, 5, teeth, &perLayer), &replacement5);
    EXPECT_EQ(attachmentModifierInterface::toothOfPosition(1, 5, teeth, &perLayer), &layerOne[1]);
    EXPECT_EQ(attachmentModifierInterface::toothOfPosition(0, 5, teeth, &perLayer), segmented[1]);
    EXPECT_EQ(attachmentModifierInterface::toothOfPosition(2, 5, teeth, nullptr), segmented[1]);
    EXPECT_EQ(attachmentModifierInterface::toothOfPosition(2, 16, teeth, &perLayer), nullptr);
    // The replaced tooth was refitted on too: a bracket on it lies on it.
    bracketDescriptor& onReplacement = context.jaw.layerAt(2)->brackets[5] = bracketOn(5, u"Acme", u"Twin");
    ASSERT_TRUE(geometry.setShape(onReplacement, u"box.am"));
    ASSERT_TRUE(geometry.placeOnToothSurface(true, true, onReplacement, *segmented[1], nullptr, {16.5f, 4, 0.8f}));
    geometry.refitBracketsOfAllLayers(context.jaw, teeth, &perLayer);
    ASSERT_TRUE(context.jaw.layerAt(2)->brackets[5].isValid());
    EXPECT_LT(baseGap(context.jaw.layerAt(2)->brackets[5], replacement5), 0.05f);

    // A jaw that is not segmented has its base layer only: the setup layers
    // are left as they are.
    context.setup.segmentation.gingiva[0].clear();
    ASSERT_FALSE(context.setup.segmentation.isValid());
    context.jaw.layerAt(1)->brackets[3].FileName = u"gone.am";
    context.jaw.baseLayer.brackets[5].FileName = u"gone.am";
    geometry.refitBracketsOfAllLayers(context.jaw, teeth, &perLayer);
    EXPECT_TRUE(context.jaw.baseLayer.brackets[5].isValid()) << "a bracket without its shape is kept";
    EXPECT_EQ(context.jaw.baseLayer.brackets[5].FileName, u"gone.am");
    EXPECT_TRUE(context.jaw.layerAt(1)->brackets[3].isValid());
}

TEST(attachmentFitting, refitOfAllLayersKeepsEveryAttachmentOnItsTooth)
{
    libraryFolder folder;
    attachmentModifierInterface geometry;
    geometry.channelTag = bracketChannelTag;
    geometry.loadShapes((folder.root / "Acme" / "Twin").u16string());
    segmentedJaw context;
    editMeshNode& tooth3 = context.setup.segmentation.teeth[3];
    editMeshNode lifted = moved(tooth3, 0.25f, 1.03f);
    jawToothMeshes teeth;
    teeth.teeth[3] = &tooth3;
    std::vector<layerToothMeshes> perLayer(2);
    perLayer[0].teeth[3] = &lifted;
    perLayer[1].teeth[3] = &lifted;
    for (std::uint64_t n = 0; n < 3; ++n) {
        attachmentDescriptor& a = context.jaw.layerAt(n)->attachments.emplace_back();
        a.IndexGroup = 0;
        a.Index = 3;
        ASSERT_TRUE(geometry.setShape(a, u"dome.am"));
        ASSERT_TRUE(geometry.placeOnToothSurface(true, true, a, tooth3, nullptr, {10.5f, 4.0f, 0.8f}));
    }
    geometry.refitAttachmentsOfAllLayers(context.jaw, teeth, &perLayer);
    EXPECT_LT(baseGap(context.jaw.baseLayer.attachments.front(), tooth3), 0.05f);
    EXPECT_LT(baseGap(context.jaw.layerAt(1)->attachments.front(), lifted), 0.05f);
    EXPECT_LT(baseGap(context.jaw.layerAt(2)->attachments.front(), lifted), 0.05f);
}


