#include "attachments/iprGeometry.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/math/kdTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

using NUX::MATH::matrix4;
using NUX::MATH::plane3;
using NUX::MATH::point3;

namespace NUX::ORTHOENGINE {

namespace {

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
    return points.empty() ? sum : sum * (1.0f / static_cast<float>(points.size()));
}

// Rotation (row vectors) that turns the unit vector a onto the unit vector b.
matrix4<float> alignment(const point3<float>& a, const point3<float>& b)
{
    const point3<float> axis = a.cross(b);
    const float s = axis.length();
    const float c = std::clamp(a.dot(b), -1.0f, 1.0f);
    if (s < 1e-7f) {
        if (c > 0.0f)
            return matrix4<float>(true);
        // Opposite: half a turn about any axis perpendicular to a.
        point3<float> other = std::fabs(a.x) < 0.9f ? point3<float>{1, 0, 0} : point3<float>{0, 1, 0};
        return matrix4<float>::rotation(a.cross(other).normalized(), 3.14159265358979323846f);
    }
    return matrix4<float>::rotation(axis * (1.0f / s), std::atan2(s, c));
}

} // namespace

bool fitIprPlane(const MESH::EDITING::MODIFIER::polylineDescriptor& outlineA,
                 const MESH::EDITING::MODIFIER::polylineDescriptor& outlineB, const matrix4<float>& matrixA,
                 const matrix4<float>& matrixB, plane3<float>& plane, matrix4<float>& placement)
{
    const std::vector<point3<float>> pa = placedPoints(outlineA, matrixA);
    const std::vector<point3<float>> pb = placedPoints(outlineB, matrixB);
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
    for (const auto& p : pa) {
        std::uint32_t index = 0;
        float d2 = 0.0f;
        if (tree.getClosestPoint(p, index, d2))
            records.push_back({p, std::sqrt(d2), pb[index]});
        else
            records.push_back({p, FLT_MAX, p});
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const record& a, const record& b) { return a.distance < b.distance; });
    point3<float> t{0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < n; ++i)
        t = t + records[i].p + records[i].q;
    t = t * (1.0f / static_cast<float>(2 * n));
    contactPlaneFromPoints(t, mean(pa), mean(pb), plane, placement);
    return true;
}

void contactPlaneFromPoints(const point3<float>& t, const point3<float>& centreA, const point3<float>& centreB,
                            plane3<float>& plane, matrix4<float>& placement)
{
    const point3<float> u = (centreA - centreB).normalized();
    const point3<float> w = (centreB - centreA).normalized();
    const point3<float> up{0.0f, 0.0f, 1.0f};
    const point3<float> b = w.distance(up) < u.distance(up) ? w : u;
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
    for (ulong32 v = 0; v < mesh.vn(); ++v)
        if (!mesh.isVertexDeleted(v) && plane.signedDistance(mesh.vPos(v)) <= 0.0f)
            mesh.selectVert(v);
    const MESH::vertexColor c{static_cast<std::uint8_t>(colour >> 24), static_cast<std::uint8_t>(colour >> 16),
                              static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)};
    std::uint32_t selected = 0;
    for (ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        const ulong32 k = mesh.f2vNum(f);
        bool behind = false;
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
    if (debug)
        mesh.writePlyToFile(debugFolder + debugName, true, true);
    return selected;
}

plane3<float> transformPlane(const plane3<float>& plane, const matrix4<float>& m)
{
    point3<float> n = plane.normal;
    if (n.length() == 0.0f)
        return plane;
    n.normalize();
    const point3<float> origin = n * (-plane.constant / plane.normal.length());
    const point3<float> helper = std::fabs(n.x) < 0.9f ? point3<float>{1, 0, 0} : point3<float>{0, 1, 0};
    const point3<float> e1 = n.cross(helper).normalized();
    const point3<float> e2 = n.cross(e1);
    const point3<float> a = m.transformPoint(origin);
    const point3<float> b = m.transformPoint(origin + e1);
    const point3<float> c = m.transformPoint(origin + e2);
    point3<float> normal = (b - a).cross(c - a);
    if (normal.length() == 0.0f)
        return plane;
    normal.normalize();
    return plane3<float>::fromPointNormal(a, normal);
}

bool readBladeType(const wstring& path, std::int32_t& type)
{
    type = 0;
    IO::XML::xmlDocument document;
    if (!document.readFromFile(path))
        return false;
    const IO::XML::xmlElement* root = document.findNode(std::string("bladeInterface"));
    const IO::XML::xmlElement* blade = root != nullptr ? root->findNode(std::string("bladeType")) : nullptr;
    if (blade == nullptr)
        return false;
    int value = 0;
    if (blade->queryIntValue("value", value))
        type = value;
    return true;
}

} // namespace NUX::ORTHOENGINE
