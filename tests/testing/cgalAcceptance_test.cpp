// The fixtures as an independent library sees them: CGAL reads the files and
// checks self-intersections and the distance between the arches.
#include "tests/testing/fixtureTestSupport.h"
#include "testing/demoCase.h"
#include "testing/meshFiles.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/IO/polygon_soup_io.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace fixtureTest;
using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using point = kernel::Point_3;
using surface = CGAL::Surface_mesh<point>;
using primitive = CGAL::AABB_face_graph_triangle_primitive<surface>;
using tree = CGAL::AABB_tree<CGAL::AABB_traits<kernel, primitive>>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Also a connectivity check: add_face returns null_face when a triangle would make the surface
// non-manifold or flip against its neighbours. The function returns a value, which rules out
// ASSERT here, so a refused face is reported and left out.
surface toSurface(const fixtureMesh& m)
{
    surface s;
    std::vector<surface::Vertex_index> v;
    for (const auto& p : m.vertices) {
        v.push_back(s.add_vertex(point(p.x, p.y, p.z)));
    }
    for (const auto& f : m.faces) {
        EXPECT_NE(s.add_face(v[f[0]], v[f[1]], v[f[2]]), surface::null_face());
    }
    return s;
}

// The process id keeps parallel runs apart and the name keeps tests of one process apart. The
// destructor also runs when an ASSERT leaves the test early.
struct tempFolder {
    std::filesystem::path path;
    explicit tempFolder(const char* name)
    {
        path = std::filesystem::temp_directory_path() /
               (std::string("cgalAcceptance_") + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~tempFolder() { std::filesystem::remove_all(path); }
};

TEST(cgalAcceptance, noSelfIntersections)
{
    struct variantCase {
        const char* name;
        archParams params;
    };
    std::vector<variantCase> cases;
    // The tweak runs after the kind and the 8000 target are set, so a case can override them, as
    // "fine scan" does with 30000.
    auto add = [&](const char* name, archKind kind, auto tweak) {
        archParams p;
        p.kind = kind;
        p.targetTriangles = 8000;
        tweak(p);
        cases.push_back({name, p});
    };
    add("model", archKind::model, [](archParams&) {});
    add("scan", archKind::scan, [](archParams&) {});
    add("noisy scan with holes", archKind::scan, [](archParams& p) { p.noise = 0.03; p.holes = 2; p.seed = 5; });
    add("malocclusion", archKind::model, [](archParams& p) { p.variant.malocclusion = true; p.seed = 3; });
    add("crowding", archKind::scan, [](archParams& p) { p.variant.crowding = true; p.variant.missing = {26}; });
    add("fine scan", archKind::scan, [](archParams& p) { p.targetTriangles = 30000; p.variant.spacing = true; });
    for (const auto& c : cases) {
        archGenerator g(c.params);
        for (jaw j : {jaw::upper, jaw::lower}) {
            const surface s = toSurface(g.arch(j).mesh);
            // The kernel's predicates are exact, so there is no tolerance: faces that merely touch
            // without sharing that corner or edge count as well.
            EXPECT_FALSE(PMP::does_self_intersect(s)) << c.name << (j == jaw::upper ? " upper" : " lower");
        }
    }
    archParams p;
    p.variant.malocclusion = true;
    archGenerator g(p);
    for (jaw j : {jaw::upper, jaw::lower}) {
        EXPECT_FALSE(PMP::does_self_intersect(toSurface(g.roots(j, 8000).mesh))) << "roots";
    }
}

TEST(cgalAcceptance, archesMeetInOcclusionWithoutOverlap)
{
    archParams p;
    p.kind = archKind::model;
    p.targetTriangles = 40000;
    archGenerator g(p);
    const auto upper = g.arch(jaw::upper);
    const auto lower = g.arch(jaw::lower);
    const surface su = toSurface(upper.mesh);
    // The tree and the side test refer to su instead of copying it, so su must stay alive and
    // unchanged while they are in use.
    tree t(faces(su).first, faces(su).second, su);
    t.accelerate_distance_queries();
    // Inside and outside are defined only for a closed surface, so this relies on archKind::model
    // producing one.
    const CGAL::Side_of_triangle_mesh<surface, kernel> inside(su);
    // A side that gets no lower vertex keeps 1e9 and fails the limit below, so an empty side can't
    // pass.
    double closestLeft = 1e9, closestRight = 1e9;
    int penetrating = 0;
    for (const auto& v : lower.mesh.vertices) {
        const point q(v.x, v.y, v.z);
        if (v.z < -3.0) {
            continue; // far below the occlusal plane
        }
        // The tree returns squared distances. The sign of x then picks the side to update, with x
        // = 0 going to the right: at x = 12 and d = 0.4, closestLeft drops from 1e9 to 0.4.
        const double d = std::sqrt(t.squared_distance(q));
        (v.x > 0 ? closestLeft : closestRight) = std::min(v.x > 0 ? closestLeft : closestRight, d);
        // Strictly inside only; a vertex exactly on the upper surface is contact, not penetration.
        penetrating += inside(q) == CGAL::ON_BOUNDED_SIDE ? 1 : 0;
    }
    EXPECT_EQ(penetrating, 0);
    // Contacts on both sides within a fraction of a millimetre (the meshes
    // follow the crowns to within a small part of the sampling step).
    const double tolerance = p.occlusalGap + 0.5 * upper.gridStep;
    // With a gap of 0.1 and a grid step of 0.4, for example, the limit is 0.1 + 0.2 = 0.3. Each
    // side is tested by itself, so contact on one side can't hide a gap on the other.
    EXPECT_LT(closestLeft, tolerance);
    EXPECT_LT(closestRight, tolerance);
}

TEST(cgalAcceptance, thirdPartyReaderAcceptsTheFiles)
{
    tempFolder dir("files");
    archParams p;
    p.kind = archKind::scan;
    p.targetTriangles = 5000;
    const auto mesh = archGenerator(p).arch(jaw::upper).mesh;
    for (const auto& [name, format] : std::vector<std::pair<std::string, meshFormat>>{
             {"b.stl", meshFormat::stlBinary}, {"a.stl", meshFormat::stlAscii},
             {"b.ply", meshFormat::plyBinary}, {"a.ply", meshFormat::plyAscii}}) {
        const auto file = dir.path / name;
        ASSERT_TRUE(writeMesh(file, mesh, format));
        std::vector<point> points;
        std::vector<std::vector<std::size_t>> polygons;
        // CGAL picks the reader from the file extension, so the names in the list matter.
        ASSERT_TRUE(CGAL::IO::read_polygon_soup(file.string(), points, polygons)) << name;
        EXPECT_EQ(polygons.size(), mesh.faces.size()) << name;
        // PLY stores a vertex list and indices, so both must survive. STL repeats the corners of
        // each triangle, which leaves its point count up to the reader, and only faces are
        // compared.
        if (name.find("ply") != std::string::npos) {
            EXPECT_EQ(points.size(), mesh.vertices.size()) << name;
            ASSERT_FALSE(polygons.empty());
            EXPECT_EQ(polygons[0], (std::vector<std::size_t>{mesh.faces[0][0], mesh.faces[0][1], mesh.faces[0][2]}));
        }
    }
}

TEST(cgalAcceptance, demoCaseIsReadable)
{
    tempFolder dir("demo");
    // The inner folder doesn't exist yet; writeDemo has to create it.
    ASSERT_TRUE(writeDemo(dir.path / "demo"));
    for (const char* name : {"upper.stl", "lower.stl", "upper.ply", "lower.ply"}) {
        std::vector<point> points;
        std::vector<std::vector<std::size_t>> polygons;
        ASSERT_TRUE(CGAL::IO::read_polygon_soup((dir.path / "demo" / name).string(), points, polygons)) << name;
        EXPECT_GT(polygons.size(), 20000u) << name;
    }
    std::ifstream in(dir.path / "demo" / "groundTruth.json");
    // A file that can't be opened gives an empty string. The bracket count would accept that, but
    // the key searches fail.
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* key : {"\"arches\"", "\"fdi\": 11", "\"fdi\": 47", "\"margin\"", "\"toIdeal\"", "\"occlusalGap\""}) {
        EXPECT_NE(json.find(key), std::string::npos) << key;
    }
    // Both bracket kinds share one counter: {"a": [1]} runs 1, 2, 1, 0. A negative value is a
    // close without an open, a positive end a missing close. Brackets inside strings count too.
    int depth = 0;
    for (char c : json) {
        depth += c == '{' || c == '[' ? 1 : (c == '}' || c == ']' ? -1 : 0);
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

} // namespace
