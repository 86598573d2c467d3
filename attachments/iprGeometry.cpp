/*
 * Finds where two neighbouring teeth meet, turns that contact into a cut plane and a strip
 * placement, selects the faces on or behind a plane, and reads which strip model to show.
 * fitIprPlane averages close outline points, while fitIprPlaneToCrowns searches the crown
 * surfaces; both pass a contact point and two centres to contactPlaneFromPoints. The crown fit
 * builds a placedCrown per tooth, which marks the neck, then searches from A to B and from B to A
 * into one closestPair. Matrices act on row vectors, so the left factor of a product applies
 * first.
 */
#include "attachments/iprGeometry.h"

#include "framework_types/cad/triangleGrid.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/math/kdTree.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <cfloat>
#include <cmath>
#include <vector>

using NUX::MATH::matrix4;
using NUX::MATH::plane3;
using NUX::MATH::point3;

namespace NUX::ORTHOENGINE {

namespace {

// Keeps the order of the control points, so an index found in a tree over the result is also an
// index into it.
std::vector<point3<float>> placedPoints(const MESH::EDITING::MODIFIER::polylineDescriptor& outline,
                                        const matrix4<float>& m)
{
    std::vector<point3<float>> points;
    points.reserve(outline.controlPoints.size());
    for (const auto& c : outline.controlPoints)
        points.push_back(m.transformPoint(c.position));
    return points;
}

point3<float> mean(const std::vector<point3<float>>& points)
{
    point3<float> sum{0.0f, 0.0f, 0.0f};
    for (const auto& p : points)
        sum = sum + p;
    // No points give the origin instead of a division by zero.
    return points.empty() ? sum : sum * (1.0f / static_cast<float>(points.size()));
}

// Rotation (row vectors) that turns the unit vector a onto the unit vector b.
matrix4<float> alignment(const point3<float>& a, const point3<float>& b)
{
    // The cross product of two unit vectors has the sine of their angle as its length, and the dot
    // product is the cosine. Turning z onto x gives the axis (0, 1, 0) with s = 1 and c = 0, a
    // quarter turn about y.
    const point3<float> axis = a.cross(b);
    const float s = axis.length();
    const float c = std::clamp(a.dot(b), -1.0f, 1.0f);
    // Parallel vectors leave no usable axis: the same direction needs no turn, the opposite one
    // needs an axis of its own choosing.
    if (s < 1e-7f) {
        if (c > 0.0f)
            return matrix4<float>(true);
        // Opposite: half a turn about any axis perpendicular to a.
        point3<float> other = std::fabs(a.x) < 0.9f ? point3<float>{1, 0, 0} : point3<float>{0, 1, 0};
        // The helper axis is picked so that it is not nearly parallel to a: with |a.x| below 0.9
        // the cross product is longer than 0.43 and can be normalised.
        return matrix4<float>::rotation(a.cross(other).normalized(), 3.14159265358979323846f);
    }
    // atan2 takes both sine and cosine, so the angle stays accurate near 0 and near half a turn,
    // where acos or asin alone would lose digits.
    return matrix4<float>::rotation(axis * (1.0f / s), std::atan2(s, c));
}

// Closest point to p on the triangle (a, b, c); a degenerate triangle gives
// the nearest point of its sides.
point3<double> closestOnTriangle(const point3<double>& p, const point3<double>& a, const point3<double>& b,
                                 const point3<double>& c)
{
    using CADENGINE::GRID::vec;
    const auto v = [](const point3<double>& q) { return vec{q.x, q.y, q.z}; };
    const vec q = CADENGINE::GRID::closestOnTriangle(v(p), v(a), v(b), v(c));
    return {q.x, q.y, q.z};
}

// The band above a crown's cut border left out of the contact search, mm.
constexpr float neckHeight = 1.0f;

// A crown placed by its matrix: vertices in double, live triangles.
struct placedCrown {
    // One entry per mesh vertex, deleted ones included, so the mesh's face indices fit without a
    // mapping; used, onBorder and border run parallel to it.
    std::vector<point3<double>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::vector<char> border; // 1 for a vertex near the cut border
    point3<double> centre{0, 0, 0};

    // Places the vertices, gathers the live triangles, finds the border edges, takes the largest
    // border loop as the neck and marks the vertices near it. The order matters, since each step
    // reads what the one before it produced.
    placedCrown(const MESH::EDITING::editMeshNode& mesh, const matrix4<float>& m)
    {
        vertices.reserve(mesh.vn());
        for (ulong32 v = 0; v < mesh.vn(); ++v) {
            const point3<float> p = m.transformPoint(mesh.vPos(v));
            vertices.emplace_back(p.x, p.y, p.z);
        }
        std::vector<char> used(mesh.vn(), 0);
        for (ulong32 f = 0; f < mesh.fn(); ++f) {
            // Faces that are not triangles are left out, as the contact search works on triangles.
            if (mesh.isFaceDeleted(f) || mesh.f2vNum(f) != 3)
                continue;
            const std::array<std::uint32_t, 3> t{mesh.fV(f, 0), mesh.fV(f, 1), mesh.fV(f, 2)};
            if (t[0] >= vertices.size() || t[1] >= vertices.size() || t[2] >= vertices.size())
                continue;
            faces.push_back(t);
            for (const auto v : t)
                used[v] = 1;
        }
        // The crown's cut border (edges of one face), where it meets the gum
        // and, at the papilla, its neighbour's border: no part of the contact.
        std::unordered_map<std::uint64_t, int> edgeUse;
        for (const auto& t : faces)
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t p = t[c], q = t[(c + 1) % 3];
                // The smaller index goes into the upper 32 bits, so both faces at an edge count
                // under the same key: 7-3 and 3-7 both become (3 << 32) | 7. A count of 1 then
                // means a border edge.
                ++edgeUse[(std::uint64_t(std::min(p, q)) << 32) | std::max(p, q)];
            }
        // Border loops by their vertices (union-find); the longest is the
        // neck, the others holes (a scan closes over a tight contact).
        std::vector<std::uint32_t> parent(vertices.size());
        for (std::size_t v = 0; v < parent.size(); ++v)
            parent[v] = static_cast<std::uint32_t>(v);
        auto root = [&](std::uint32_t v) {
            while (parent[v] != v)
                v = parent[v] = parent[parent[v]];
            return v;
        };
        std::vector<char> onBorder(vertices.size(), 0);
        for (const auto& [key, uses] : edgeUse)
            if (uses == 1) {
                const auto p = static_cast<std::uint32_t>(key >> 32), q = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
                onBorder[p] = onBorder[q] = 1;
                // Joining the two ends of every border edge leaves one set per connected border;
                // loops that share a vertex end up as one.
                parent[root(p)] = root(q);
            }
        std::unordered_map<std::uint32_t, std::size_t> loopSize;
        for (std::size_t v = 0; v < vertices.size(); ++v)
            if (onBorder[v] != 0)
                ++loopSize[root(static_cast<std::uint32_t>(v))];
        std::uint32_t neck = 0xFFFFFFFFu;
        std::size_t longest = 0;
        // Size is the number of border vertices in a loop, not its length in millimetres.
        for (const auto& [r, size] : loopSize)
            if (size > longest) {
                longest = size;
                neck = r;
            }
        std::vector<float> rim;
        for (std::size_t v = 0; v < vertices.size(); ++v)
            if (onBorder[v] != 0 && root(static_cast<std::uint32_t>(v)) == neck)
                rim.insert(rim.end(), {float(vertices[v].x), float(vertices[v].y), float(vertices[v].z)});
        // Near the border the crown is the neck the separation cut, and
        // neighbouring necks meet at the papilla: the contact lies above.
        border.assign(vertices.size(), 0);
        // A closed mesh has no border edge, so rim stays empty, nothing is marked and the whole
        // crown takes part in the contact search.
        if (!rim.empty()) {
            MATH::SPATIAL::kdTree<float> rimTree(rim.data(), rim.size() / 3);
            for (std::size_t v = 0; v < vertices.size(); ++v) {
                std::uint32_t index = 0;
                float d2 = 0.0f;
                const auto& p = vertices[v];
                // The tree gives squared distances, hence the squared height. The marking is by
                // distance in space, so it reaches up the crown from the rim on all sides.
                if (rimTree.getClosestPoint(point3<float>(float(p.x), float(p.y), float(p.z)), index, d2) &&
                    d2 < neckHeight * neckHeight)
                    border[v] = 1;
            }
        }
        // The centre is the mean of the vertices that live triangles use, neck included. Unused
        // vertices are left out because they would pull it away from the crown.
        std::size_t count = 0;
        for (std::size_t v = 0; v < vertices.size(); ++v)
            if (used[v] != 0) {
                centre = centre + vertices[v];
                ++count;
            }
        if (count != 0)
            centre = centre * (1.0 / double(count));
    }
};

// Point a lies on crown A and b on crown B whichever way the search ran. A distance of DBL_MAX
// means that no pair was found.
struct closestPair {
    point3<double> a, b;
    double distance = DBL_MAX;
};

// The closest points between the vertices of `from` near `to` and the
// triangles of `to` near `from` (within `reach` of the other crown's box).
void closestVertexToSurface(const placedCrown& from, const placedCrown& to, bool fromIsA, closestPair& best)
{
    // Only the parts of both crowns near each other's vertices matter: a
    // coarse pass on vertex pairs bounds the search.
    std::vector<float> coordinates;
    // The tree holds every vertex of `to` in its own order, so the indices it returns can be used
    // directly for `near`.
    coordinates.reserve(to.vertices.size() * 3);
    for (const auto& p : to.vertices)
        coordinates.insert(coordinates.end(), {float(p.x), float(p.y), float(p.z)});
    MATH::SPATIAL::kdTree<float> tree(coordinates.data(), to.vertices.size());
    double nearest = DBL_MAX;
    // Border vertices keep DBL_MAX and so fail the reach test in both later loops without another
    // look at border.
    std::vector<double> vertexDistance(from.vertices.size(), DBL_MAX);
    for (std::size_t v = 0; v < from.vertices.size(); ++v) {
        if (from.border[v] != 0)
            continue;
        std::uint32_t index = 0;
        float d2 = 0.0f;
        const auto& p = from.vertices[v];
        if (tree.getClosestPoint(point3<float>(float(p.x), float(p.y), float(p.z)), index, d2)) {
            vertexDistance[v] = std::sqrt(double(d2));
            nearest = std::min(nearest, vertexDistance[v]);
        }
    }
    // With no vertex left to search from, best stays as the caller passed it.
    if (nearest == DBL_MAX)
        return;
    // A surface point is never farther from the nearest vertex than an edge
    // length; a millimetre is ample at scan density.
    const double reach = nearest + 1.0;
    // Marks the vertices of `to` within reach of a `from` vertex that is itself within reach. With
    // a nearest vertex distance of 0.2 the reach is 1.2, and whatever lies farther off is skipped
    // below.
    std::vector<char> near(to.vertices.size(), 0);
    for (std::size_t v = 0; v < from.vertices.size(); ++v) {
        if (vertexDistance[v] > reach)
            continue;
        std::vector<std::uint32_t> found;
        const auto& p = from.vertices[v];
        tree.getPointsInSphere(point3<float>(float(p.x), float(p.y), float(p.z)), float(reach), found);
        for (const auto i : found)
            near[i] = 1;
    }
    // One near vertex is enough to test a triangle, but one vertex in the neck band is enough to
    // drop it.
    for (const auto& t : to.faces) {
        if ((near[t[0]] == 0 && near[t[1]] == 0 && near[t[2]] == 0) || to.border[t[0]] != 0 ||
            to.border[t[1]] != 0 || to.border[t[2]] != 0)
            continue;
        const auto &a = to.vertices[t[0]], &b = to.vertices[t[1]], &c = to.vertices[t[2]];
        // Tests every remaining vertex against every remaining triangle; the reach limit is what
        // keeps this product small.
        for (std::size_t v = 0; v < from.vertices.size(); ++v) {
            if (vertexDistance[v] > reach)
                continue;
            const auto& p = from.vertices[v];
            const point3<double> q = closestOnTriangle(p, a, b, c);
            const double d = (p - q).length();
            // best carries over from the first search to the second, so the second one replaces
            // the pair only when it is strictly closer.
            if (d < best.distance) {
                best.distance = d;
                // Keeps a on crown A. The caller takes a - b as the direction from B to A, and
                // swapped points would turn the plane round.
                best.a = fromIsA ? p : q;
                best.b = fromIsA ? q : p;
            }
        }
    }
}

} // namespace

bool fitIprPlaneToCrowns(const MESH::EDITING::editMeshNode& crownA, const MESH::EDITING::editMeshNode& crownB,
                         const matrix4<float>& matrixA, const matrix4<float>& matrixB, plane3<float>& plane,
                         matrix4<float>& placement)
{
    const placedCrown a(crownA, matrixA), b(crownB, matrixB);
    if (a.faces.empty() || b.faces.empty())
        return false;
    closestPair best;
    // Both directions are needed: a vertex of one crown may lie closest to the middle of a face of
    // the other, and a search from one side alone would miss it in the opposite case.
    closestVertexToSurface(a, b, true, best);
    closestVertexToSurface(b, a, false, best);
    // Also reached when both crowns have faces but the neck bands leave no vertex and triangle to
    // compare. The outputs are still untouched here.
    if (best.distance == DBL_MAX)
        return false;
    const point3<double> mid = (best.a + best.b) * 0.5;
    const point3<float> t{float(mid.x), float(mid.y), float(mid.z)};
    const point3<float> cA{float(a.centre.x), float(a.centre.y), float(a.centre.z)};
    const point3<float> cB{float(b.centre.x), float(b.centre.y), float(b.centre.z)};
    // Sets both outputs. The step below replaces the plane alone, so the placement keeps the
    // direction between the centres.
    contactPlaneFromPoints(t, cA, cB, plane, placement);
    // Across a gap the plane takes the surfaces' common normal there, so
    // that neither crown comes past it at the contact; where they touch or
    // overlap, the direction between their centres stays.
    const point3<double> across = best.a - best.b;
    // Below a thousandth the two points are too close to give a direction. The dot product checks
    // that a - b still points from B to A: with centres at x = 5 and x = -5 and points at 0.1 and
    // -0.1 it is 0.2 * 10 = 2 and the normal becomes +x; with the points swapped it is -2 and the
    // centre direction stays.
    if (best.distance > 1e-3 && across.dot(a.centre - b.centre) > 0.0) {
        const point3<float> n = point3<float>(float(across.x), float(across.y), float(across.z)).normalized();
        plane = plane3<float>::fromPointNormal(t, n);
    }
    return true;
}

bool fitIprPlane(const MESH::EDITING::MODIFIER::polylineDescriptor& outlineA,
                 const MESH::EDITING::MODIFIER::polylineDescriptor& outlineB, const matrix4<float>& matrixA,
                 const matrix4<float>& matrixB, plane3<float>& plane, matrix4<float>& placement)
{
    const std::vector<point3<float>> pa = placedPoints(outlineA, matrixA);
    const std::vector<point3<float>> pb = placedPoints(outlineB, matrixB);
    // Integer division rounds down: 57 points give 5, and 9 points give 0, which ends the fit.
    const std::size_t n = pa.size() * 10 / 100;
    if (n == 0 || pb.empty())
        return false;
    std::vector<float> coordinates;
    coordinates.reserve(pb.size() * 3);
    for (const auto& p : pb)
        coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    MATH::SPATIAL::kdTree<float> tree(coordinates.data(), pb.size());
    struct record {
        point3<float> p;
        float distance;
        point3<float> q;
    };
    std::vector<record> records;
    records.reserve(pa.size());
    // Makes one record per point of A, so n is a valid count for the loop below. A point without a
    // match gets FLT_MAX and sorts to the end.
    for (const auto& p : pa) {
        std::uint32_t index = 0;
        float d2 = 0.0f;
        if (tree.getClosestPoint(p, index, d2))
            records.push_back({p, std::sqrt(d2), pb[index]});
        else
            records.push_back({p, FLT_MAX, p});
    }
    // The stable sort keeps outline order among equal distances, so the same outlines give the
    // same contact point.
    std::stable_sort(records.begin(), records.end(),
                     [](const record& a, const record& b) { return a.distance < b.distance; });
    point3<float> t{0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < n; ++i)
        t = t + records[i].p + records[i].q;
    // Each record added two points, one from each outline: n = 2 sums four points and scales by
    // 0.25.
    t = t * (1.0f / static_cast<float>(2 * n));
    contactPlaneFromPoints(t, mean(pa), mean(pb), plane, placement);
    return true;
}

void contactPlaneFromPoints(const point3<float>& t, const point3<float>& centreA, const point3<float>& centreB,
                            plane3<float>& plane, matrix4<float>& placement)
{
    // The two centres must differ, since their difference is the only source of the direction.
    const point3<float> u = (centreA - centreB).normalized();
    const point3<float> w = (centreB - centreA).normalized();
    const point3<float> up{0.0f, 0.0f, 1.0f};
    // The strict comparison leaves a tie to u. With A at the origin and B at (10, 0, 0), both
    // directions are equally far from +z and b becomes (-1, 0, 0).
    const point3<float> b = w.distance(up) < u.distance(up) ? w : u;
    // Rotation first, then translation, so the strip turns about its own origin and that origin
    // lands on t.
    placement = alignment(up, b) * matrix4<float>::translation(t);
    plane = plane3<float>::fromPointNormal(t, u);
}

std::uint32_t selectFacesBehindPlane(const plane3<float>& plane, MESH::EDITING::editMeshNode& mesh, bool flag,
                                     std::uint32_t colour, const wstring& debugFolder, const wstring& debugName)
{
    (void)flag;
    const bool debug = !debugFolder.empty();
    if (debug)
        mesh.setVertexColor({200, 200, 200, 255});
    mesh.deselectAllFaces();
    mesh.deselectAllVertices();
    // Positions are compared as stored in the mesh, so the plane has to be given in the mesh's own
    // frame; transformPlane can bring it there.
    for (ulong32 v = 0; v < mesh.vn(); ++v)
        if (!mesh.isVertexDeleted(v) && plane.signedDistance(mesh.vPos(v)) <= 0.0f)
            mesh.selectVert(v);
    // The top byte becomes the first component and the low byte the last: 0x11223344 gives 0x11,
    // 0x22, 0x33, 0x44.
    const MESH::vertexColor c{static_cast<std::uint8_t>(colour >> 24), static_cast<std::uint8_t>(colour >> 16),
                              static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)};
    std::uint32_t selected = 0;
    for (ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        const ulong32 k = mesh.f2vNum(f);
        bool behind = false;
        // One selected vertex is enough, so faces that straddle the plane are included and the
        // selection reaches a little past it.
        for (ulong32 i = 0; i < k; ++i)
            behind |= mesh.isVertexSelected(mesh.fV(f, i));
        if (!behind)
            continue;
        mesh.selectFace(f);
        ++selected;
        if (debug)
            for (ulong32 i = 0; i < k; ++i)
                mesh.vCol(mesh.fV(f, i)) = c;
    }
    // Folder and name are joined as they are, so the folder needs its trailing separator. The
    // debug colours stay on the caller's mesh.
    if (debug)
        mesh.writePlyToFile(debugFolder + debugName, true, true);
    return selected;
}

// Moves three points of the plane and rebuilds it from them, which also holds for matrices with
// uneven scaling, where moving the normal as a direction would not. A zero normal returns the
// plane unchanged.
plane3<float> transformPlane(const plane3<float>& plane, const matrix4<float>& m)
{
    point3<float> n = plane.normal;
    if (n.length() == 0.0f)
        return plane;
    n.normalize();
    // The point of the plane nearest the origin. Normal (0, 0, 2) with constant -6 gives (0, 0,
    // 3); the division uses the original length because n is already normalised.
    const point3<float> origin = n * (-plane.constant / plane.normal.length());
    const point3<float> helper = std::fabs(n.x) < 0.9f ? point3<float>{1, 0, 0} : point3<float>{0, 1, 0};
    const point3<float> e1 = n.cross(helper).normalized();
    // e1, e2 and n are right-handed, so the cross product of the moved edges keeps the plane's
    // facing as long as m does not mirror.
    const point3<float> e2 = n.cross(e1);
    const point3<float> a = m.transformPoint(origin);
    const point3<float> b = m.transformPoint(origin + e1);
    const point3<float> c = m.transformPoint(origin + e2);
    point3<float> normal = (b - a).cross(c - a);
    // A matrix that flattens the three points onto a line leaves no normal, and the input plane is
    // returned.
    if (normal.length() == 0.0f)
        return plane;
    normal.normalize();
    return plane3<float>::fromPointNormal(a, normal);
}

bool readBladeType(const wstring& path, std::int32_t& type)
{
    // Set before anything can fail, so a caller may ignore the result and still get the default
    // model.
    type = 0;
    IO::XML::xmlDocument document;
    if (!document.readFromFile(path))
        return false;
    const IO::XML::xmlElement* root = document.findNode(std::string("bladeInterface"));
    const IO::XML::xmlElement* blade = root != nullptr ? root->findNode(std::string("bladeType")) : nullptr;
    if (blade == nullptr)
        return false;
    int value = 0;
    // A missing or unreadable value leaves type at 0 but still counts as found, since both
    // elements are there.
    if (blade->queryIntValue("value", value))
        type = value;
    return true;
}

} // namespace NUX::ORTHOENGINE
