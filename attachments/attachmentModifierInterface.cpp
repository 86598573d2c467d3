#include "attachments/attachmentModifierInterface.h"

#include "attachments/attachmentShapeFile.h"
#include "engine_types/mesh/editMeshSpatial.h"
#include "engine_types/math/quaternion.h"
#include "platform/os/osFile.h"
#include "segmentation/toothMeasuring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;
using plane3f = NUX::MATH::plane3<float>;

namespace {

constexpr float farAway = 3.4028235e38f;
constexpr std::uint32_t leafSize = 40, toothLeafSize = 8;

point3f normalized(point3f p)
{
    const float l = p.length();
    return l > 0.0f ? p * (1.0f / l) : p;
}

// Rotation (row vectors) of a quaternion.
matrix4f rotationOf(const NUX::MATH::quaternion<float>& q)
{
    matrix4f r(true);
    const point3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const point3f a = q.rotate(axes[i]);
        r(i, 0) = a.x;
        r(i, 1) = a.y;
        r(i, 2) = a.z;
    }
    return r;
}

// The placement direction: the plane normal turned by the two inclinations.
point3f placementDirection(const attachmentDescriptor& record)
{
    point3f x, y, z;
    record.shapeState.getNormalizedShapeAxes(x, y, z);
    matrix4f inclinationX(true);
    inclinationX.setRotateDeg(-record.InclinationX, x);
    matrix4f inclinationZ;
    record.getInclinationZMatrix(inclinationZ);
    return normalized((inclinationX * inclinationZ).transformVector(record.Plane.normal));
}

void finishPartMesh(editMeshNode& node)
{
    node.computeFABBTree(leafSize);
    node.getEditMesh()->invalidateAllRenderFlags();
}

// A failed measure leaves all four distances zero: nothing to move by.
bool isMeasured(const attachmentFitRecord& fit)
{
    const float* d = fit.sideDistances;
    return d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f || d[3] != 0.0f;
}

// Nearest point of a section (a line mesh: its edges; faces when it has
// some instead) to p; false for an empty section.
bool closestOnSection(editMeshNode& section, const point3f& p, point3f& out)
{
    const auto* mesh = section.getEditMesh();
    const auto& edges = mesh->getE();
    const bool flagged = mesh->getEdgeFlag().size() >= edges.size();
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (flagged && mesh->isEdgeDeleted(std::uint32_t(e)))
            continue;
        const point3f a = mesh->vPos(edges[e].v[0]), b = mesh->vPos(edges[e].v[1]);
        const point3f ab = b - a;
        const float l2 = ab.dot(ab);
        const float u = l2 > 0.0f ? std::clamp((p - a).dot(ab) / l2, 0.0f, 1.0f) : 0.0f;
        const point3f q = a + ab * u;
        const float d = q.distance(p);
        if (d < best) {
            best = d;
            out = q;
            found = true;
        }
    }
    if (found || section.fn() == 0)
        return found;
    float distance = 0.0f;
    std::uint32_t face = 0;
    return section.getClosestPoint(p, farAway, distance, out, face);
}

} // namespace

namespace {

// Nearest crossing of the line p + t dir with a surface, from a ray query
// ray(origin, direction, hit, t) that finds the nearest hit at t >= 0.
template <class Ray>
bool nearestAlongLine(const Ray& ray, const point3f& p, const point3f& dir, point3f& hit, float& t)
{
    point3f front, back;
    float tf = 0.0f, tb = 0.0f;
    const bool hasFront = ray(p, dir, front, tf);
    const bool hasBack = ray(p, dir * -1.0f, back, tb);
    if (!hasFront && !hasBack)
        return false;
    if (hasFront && (!hasBack || tf <= tb)) {
        hit = front;
        t = tf;
    } else {
        hit = back;
        t = -tb;
    }
    return true;
}

// The faces of a tooth in a box tree, for the many line queries of one
// placement (the tooth does not change meanwhile). Answers as intersectLine.
class toothLines {
  public:
    explicit toothLines(const editMeshNode& tooth) : tree_(tooth.getEditMesh()) { tree_.build(toothLeafSize); }
    bool intersect(const point3f& p, const point3f& dir, point3f& hit, float& t) const
    {
        return nearestAlongLine(
            [this](const point3f& o, const point3f& d, point3f& at, float& along) {
                tree_.getElementsIntersectedFromRay(o, d, faces_, ts_);
                if (faces_.empty())
                    return false;
                along = ts_.front();
                at = o + d * along;
                return true;
            },
            p, dir, hit, t);
    }

  private:
    NUX::MESH::editMeshFaceSpatial tree_;
    mutable std::vector<std::uint32_t> faces_;
    mutable std::vector<float> ts_;
};

} // namespace

namespace attachmentGeometry {

bool intersectLine(const editMeshNode& tooth, const point3f& p, const point3f& dir, point3f& hit, float& t)
{
    return nearestAlongLine(
        [&tooth](const point3f& o, const point3f& d, point3f& at, float& along) {
            std::uint32_t face = 0;
            return tooth.getRayIntersect(o, d, at, face, along);
        },
        p, dir, hit, t);
}

} // namespace attachmentGeometry

attachmentModifierInterface::attachmentModifierInterface()
    : channelTag(attachmentShapeFile::channelTag), shapeFolder(u"\\attachment\\")
{
}

attachmentModifierInterface::~attachmentModifierInterface() = default;

bool attachmentModifierInterface::readShapeFile(editMeshNode& node, const NUX::wstring& path)
{
    if (!node.readNxmFromFile(path))
        return false;
    auto* mesh = node.getEditMesh();
    const auto* channel = mesh->findVertexChannel(channelTag);
    if (!channel)
        channel = mesh->findFaceChannel(channelTag);
    if (!channel || channel->values.size() < 16) {
        // Without its reference matrix a mesh file is not a shape.
        node.clear();
        return false;
    }
    matrix4f reference;
    std::copy(channel->values.begin(), channel->values.begin() + 16, reference.m);
    if (transformToReference) {
        const matrix4f toShape = reference.inverted();
        for (std::uint32_t v = 0; v < mesh->vn(); ++v) mesh->vPos(v) = toShape.transformPoint(mesh->vPos(v));
    }
    mesh->computeEVEF();
    node.computeVertexFaceNormalizedNormals(true);
    node.computedBoundingBoxRef(true);
    if (keepFileSelection)
        return true;
    node.deselectAllVertices();
    node.deselectAllFaces();
    for (std::uint32_t v = 0; v < mesh->vn(); ++v)
        if (!mesh->isVertDeleted(v) && std::abs(mesh->vPos(v).y) < selectionTolerance)
            node.selectVert(v);
    return true;
}

point3f attachmentModifierInterface::computeReferenceDirection(const editMeshNode& mesh)
{
    point3f normalSum{0, 0, 0}, centre{0, 0, 0};
    std::vector<point3f> points;
    for (std::uint32_t v = 0; v < mesh.vn(); ++v) {
        if (mesh.isVertexDeleted(v) || !mesh.isVertexSelected(v))
            continue;
        normalSum = normalSum + mesh.vNor(v);
        points.push_back(mesh.vPos(v));
        centre = centre + mesh.vPos(v);
    }
    if (points.size() < 3)
        return {0, 0, 0};
    centre = centre * (1.0f / float(points.size()));
    // Least-squares plane: the eigenvector of the smallest eigenvalue of the
    // covariance, by inverse power iteration on the shifted matrix.
    double c[3][3] = {};
    for (const point3f& p : points) {
        const double d[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c[i][j] += d[i] * d[j];
    }
    NUX::MATH::matrix3<float> cov(false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cov(i, j) = float(c[i][j]);
    const float trace = cov(0, 0) + cov(1, 1) + cov(2, 2);
    for (int i = 0; i < 3; ++i) cov(i, i) += 1e-6f * trace + 1e-12f;
    NUX::MATH::matrix3<float> inv = cov;
    point3f n = normalized(normalSum);
    if (n.length() == 0.0f)
        n = {0, 1, 0};
    if (inv.invert()) {
        n = n + point3f{0.01f, 0.02f, 0.03f};
        for (int k = 0; k < 32; ++k) n = normalized(inv.transform(n));
    }
    n = normalized(n);
    if (n.dot(normalized(normalSum)) > 0.0f)
        n = n * -1.0f;
    return n;
}

void attachmentModifierInterface::loadShapes(const NUX::wstring& folder)
{
    for (const NUX::wstring& name : NUX::OS::findFiles(folder, u"*.am")) {
        NUX::wstring path = folder;
        if (!path.empty() && path.back() != u'\\' && path.back() != u'/')
            path += u'/';
        path += name;
        auto node = std::make_unique<editMeshNode>();
        if (!readShapeFile(*node, path))
            continue;
        attachmentShape entry;
        entry.referenceDirection = computeReferenceDirection(*node);
        entry.fileName = name;
        entry.mesh = std::move(node);
        shapeList.push_back(std::move(entry));
    }
}

bool attachmentModifierInterface::findShape(const NUX::wstring& name, const attachmentShape*& out) const
{
    for (const attachmentShape& shape : shapeList) {
        if (shape.fileName == name) {
            out = &shape;
            return true;
        }
    }
    return false;
}

bool attachmentModifierInterface::buildPartMesh(editMeshNode& node, float, const NUX::wstring& name,
                                                point3f& direction)
{
    node.clear();
    direction = {0, 0, 0};
    const attachmentShape* shape = nullptr;
    if (!findShape(name, shape) || !shape->mesh)
        return false;
    direction = shape->referenceDirection;
    node = *shape->mesh;
    node.computedBoundingBoxRef(true);
    node.getEditMesh()->computeEVEF();
    finishPartMesh(node);
    return true;
}

bool attachmentModifierInterface::setShape(attachmentDescriptor& record, const NUX::wstring& name)
{
    if (!record.mesh)
        record.mesh = std::make_unique<editMeshNode>();
    record.FileName = name;
    return buildPartMesh(*record.mesh, record.Thickness, name, record.referenceDirection);
}

namespace {

bool isBaseFace(const NUX::MESH::editMesh& mesh, std::uint32_t f)
{
    for (std::uint32_t i = 0; i < mesh.F2VNUM(f); ++i)
        if (!mesh.isVertSelected(mesh.F2V(f, i)))
            return false;
    return true;
}

point3f faceNormal(const NUX::MESH::editMesh& mesh, std::uint32_t f)
{
    const point3f& a = mesh.vPos(mesh.F2V(f, 0));
    return normalized((mesh.vPos(mesh.F2V(f, 1)) - a).cross(mesh.vPos(mesh.F2V(f, 2)) - a));
}

// How well face f still faces the way `before` did: the cosine between
// them, -1 for a face that lost its area.
float keptFacing(const NUX::MESH::editMesh& mesh, std::uint32_t f, const point3f& before)
{
    const point3f n = faceNormal(mesh, f);
    return n.length() > 0.0f ? n.dot(before) : -1.0f;
}

// A rim vertex m pressed off its straight rim tilts the wall triangles on it;
// one that rises past the wall's diagonal turns over and crosses the wall.
// Such a triangle (m, u, v) has the diagonal u-v flipped to m-w, w the far
// corner of the wall triangle across it, when that leaves both triangles
// facing their way better. `wall` holds the wall faces on m with their
// normals from before the press. False when a wall face stays turned over.
bool keepWallUnfolded(NUX::MESH::editMesh& mesh, std::uint32_t m,
                      const std::vector<std::pair<std::uint32_t, point3f>>& wall)
{
    constexpr float tilted = 0.5f;
    bool unfolded = true;
    for (const auto& [f, before] : wall) {
        const float facing = keptFacing(mesh, f, before);
        if (facing >= tilted)
            continue;
        if (mesh.getNeedUpdateEVEF())
            mesh.computeEVEF();
        // Corner c of f is m; the edge from corner c+1 to c+2 is the diagonal.
        std::uint32_t c = 0;
        while (c < 3 && mesh.F2V(f, c) != m)
            ++c;
        if (c == 3 || mesh.F2VNUM(f) != 3)
            continue;
        const std::uint32_t u = mesh.F2V(f, (c + 1) % 3), v = mesh.F2V(f, (c + 2) % 3);
        const std::uint32_t e = mesh.F2E(f, (c + 1) % 3);
        std::uint32_t g = NUX::MESH::editMesh::invalid;
        for (std::uint32_t i = 0; i < mesh.E2FNUM(e); ++i)
            if ((mesh.E2F(e, i) & 0x3FFFFFFu) != f)
                g = mesh.E2F(e, i) & 0x3FFFFFFu;
        std::uint32_t w = NUX::MESH::editMesh::invalid;
        if (g != NUX::MESH::editMesh::invalid && mesh.E2FNUM(e) == 2 && mesh.F2VNUM(g) == 3 && !isBaseFace(mesh, g))
            for (std::uint32_t i = 0; i < 3; ++i)
                if (mesh.F2V(g, i) == v && mesh.F2V(g, (i + 1) % 3) == u)
                    w = mesh.F2V(g, (i + 2) % 3);
        // An edge m-w already there would be doubled by the flip.
        bool joined = w == NUX::MESH::editMesh::invalid || w == m;
        for (std::uint32_t i = 0; i < mesh.V2ENUM(m) && !joined; ++i)
            joined = mesh.getOppositeVertexFromEdge(m, mesh.V2E(m, i)) == w;
        if (joined) {
            unfolded = unfolded && facing > 0.0f;
            continue;
        }
        const point3f gBefore = faceNormal(mesh, g);
        const float gFacing = keptFacing(mesh, g, gBefore);
        // f = (m, u, v) and g = (v, u, w) become (m, u, w) and (w, v, m).
        std::uint32_t fc[3] = {m, u, w}, gc[3] = {w, v, m};
        std::uint32_t old[2][3];
        for (std::uint32_t i = 0; i < 3; ++i) {
            old[0][i] = mesh.F2V(f, i);
            old[1][i] = mesh.F2V(g, i);
            mesh.F2V(f, i) = fc[i];
            mesh.F2V(g, i) = gc[i];
        }
        const float flipped = std::min(keptFacing(mesh, f, before), keptFacing(mesh, g, gBefore));
        if (flipped <= std::min(facing, gFacing)) {
            for (std::uint32_t i = 0; i < 3; ++i) {
                mesh.F2V(f, i) = old[0][i];
                mesh.F2V(g, i) = old[1][i];
            }
            unfolded = unfolded && facing > 0.0f;
            continue;
        }
        mesh.setNeedUpdateEVEF(true);
        unfolded = unfolded && flipped > 0.0f;
    }
    return unfolded;
}

template <class Press>
void refineBaseOnTooth(attachmentDescriptor& record, const toothLines& tooth, std::vector<char>& onTooth,
                       const Press& press)
{
    // A flat base face spans a chord of the crown: where the crown curves
    // faster than the shape's grid (a ridge, a narrow incisor's sides), its
    // middle stands off the surface although its corners lie on it. A base
    // face whose centre or an edge middle stands farther than baseTolerance
    // off the tooth along the placement direction has its longest edge split
    // and the new vertex pressed too, pass after pass, down to
    // baseShortestEdge. Each split turns every triangle on the edge into two,
    // so the part stays closed; the new vertex belongs to the base. A vertex
    // new on the rim has the wall above it re-triangulated where its press
    // would fold it, and goes only as far as the wall allows where that
    // cannot help.
    constexpr float baseTolerance = 0.02f, baseShortestEdge = 0.05f;
    // Where the crown turns steep under the base (a label wrapping round a
    // molar), an edge's middle stands off it by up to a few edge lengths, or
    // a few tenths of a millimetre on a short edge; another side of the
    // crown lies farther.
    constexpr float steepest = 4.0f, nearReach = 0.3f;
    constexpr int passes = 8;
    matrix4f placement;
    record.getPlacementMatrix(placement);
    const point3f direction = placementDirection(record);
    auto* mesh = record.mesh->getEditMesh();
    // Length of a base edge across the placement direction (a pressed
    // vertex moves along it).
    const auto across = [&](const point3f& a, const point3f& b) {
        const point3f d = placement.transformPoint(b) - placement.transformPoint(a);
        return (d - direction * d.dot(direction)).length();
    };
    const auto within = [&](float length) { return std::max(length * steepest, nearReach); };
    // The distance along the placement direction from a point of the base to
    // the crown; farAway where the line misses it.
    const auto standOff = [&](const point3f& shapePoint) {
        point3f hit;
        float t = 0.0f;
        return tooth.intersect(placement.transformPoint(shapePoint), direction, hit, t) ? std::abs(t) : farAway;
    };
    // Whether the crown under a point of the base stands off it by more than
    // the tolerance but within reach of a face `length` wide: a line that
    // misses the crown (past its border) or meets it farther off (another
    // side of the crown) is not mended by a finer base.
    const auto offTooth = [&](const point3f& shapePoint, float length) {
        const float d = standOff(shapePoint);
        return d > baseTolerance && d <= within(length);
    };
    // Faces found on the tooth stay so until a split changes them.
    std::vector<char> settled(mesh->fn(), 0);
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> splits;
        const auto mark = [&](std::uint32_t a, std::uint32_t b) { splits.emplace_back(std::min(a, b), std::max(a, b)); };
        for (std::uint32_t f = 0; f < mesh->fn(); ++f) {
            if (settled[f] != 0 || mesh->isFaceDeleted(f) || mesh->F2VNUM(f) != 3)
                continue;
            settled[f] = 1;
            std::uint32_t c[3];
            bool pressed = true;
            for (std::uint32_t i = 0; i < 3; ++i) {
                c[i] = mesh->fV(f, i);
                pressed = pressed && mesh->isVertSelected(c[i]) && c[i] < onTooth.size() && onTooth[c[i]] != 0;
            }
            if (!pressed)
                continue;
            const point3f p[3] = {mesh->vPos(c[0]), mesh->vPos(c[1]), mesh->vPos(c[2])};
            int longest = 0;
            float lengths[3], longestLength = 0.0f;
            for (int i = 0; i < 3; ++i) {
                lengths[i] = across(p[i], p[(i + 1) % 3]);
                if (lengths[i] > longestLength) {
                    longestLength = lengths[i];
                    longest = i;
                }
            }
            if (longestLength <= baseShortestEdge)
                continue;
            bool off = offTooth((p[0] + p[1] + p[2]) * (1.0f / 3.0f), longestLength);
            for (int i = 0; i < 3 && !off; ++i)
                off = offTooth((p[i] + p[(i + 1) % 3]) * 0.5f, lengths[i]);
            // Halving the longest edge keeps the pieces well shaped; an edge
            // whose middle could not be pressed is left whole (a vertex there
            // would stand off the crown).
            if (off && standOff((p[longest] + p[(longest + 1) % 3]) * 0.5f) <= within(longestLength))
                mark(c[longest], c[(longest + 1) % 3]);
        }
        if (splits.empty())
            return;
        std::sort(splits.begin(), splits.end());
        splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
        for (const auto& [a, b] : splits) {
            if (mesh->getNeedUpdateEVEF())
                mesh->computeEVEF();
            std::uint32_t edge = NUX::MESH::editMesh::invalid;
            for (std::uint32_t i = 0; i < mesh->V2ENUM(a) && edge == NUX::MESH::editMesh::invalid; ++i) {
                const std::uint32_t e = mesh->V2E(a, i);
                if ((mesh->E2V(e, 0) == a ? mesh->E2V(e, 1) : mesh->E2V(e, 0)) == b)
                    edge = e;
            }
            if (edge == NUX::MESH::editMesh::invalid)
                continue;
            std::vector<std::uint32_t> around;
            for (std::uint32_t i = 0; i < mesh->E2FNUM(edge); ++i) {
                around.push_back(mesh->E2F(edge, i) & 0x3FFFFFFu);
                settled[around.back()] = 0;
            }
            const std::uint32_t firstNew = mesh->fn();
            const point3f middle = (mesh->vPos(a) + mesh->vPos(b)) * 0.5f;
            const std::uint32_t m = mesh->splitEdge(edge, middle);
            if (m >= mesh->vn())
                continue;
            for (std::uint32_t f = firstNew; f < mesh->fn(); ++f)
                around.push_back(f);
            mesh->selectVert(m);
            settled.resize(mesh->fn(), 0);
            onTooth.resize(mesh->vn(), 0);
            // The wall faces on m, as they lie before the press.
            std::vector<std::pair<std::uint32_t, point3f>> wall;
            for (const std::uint32_t f : around)
                if (!isBaseFace(*mesh, f))
                    wall.emplace_back(f, faceNormal(*mesh, f));
            onTooth[m] = press(m, within(across(mesh->vPos(a), mesh->vPos(b)))) ? 1 : 0;
            if (onTooth[m] != 0 && !keepWallUnfolded(*mesh, m, wall)) {
                // Neither diagonal keeps the wall from folding: m goes as far
                // towards the crown as the wall allows, at worst back onto
                // the straight rim, and is refined no further.
                const point3f pressed = mesh->vPos(m);
                onTooth[m] = 0;
                for (const float share : {0.75f, 0.5f, 0.25f, 0.0f}) {
                    mesh->vPos(m) = middle + (pressed - middle) * share;
                    if (share == 0.0f || keepWallUnfolded(*mesh, m, wall))
                        break;
                }
            }
        }
    }
}


bool adaptBase(attachmentDescriptor& record, const toothLines& tooth)
{
    if (!record.mesh || record.mesh->vn() == 0 || record.Thickness == 0.0f)
        return false;
    matrix4f placement;
    record.getPlacementMatrix(placement);
    const point3f direction = placementDirection(record);
    const point3f up = normalized(record.referenceDirection);
    auto* mesh = record.mesh->getEditMesh();
    // Moves base vertex v onto the surface along the placement direction;
    // false where the line misses the tooth or meets it farther than reach.
    const auto press = [&](std::uint32_t v, float reach) {
        point3f hit;
        float t = 0.0f;
        if (!tooth.intersect(placement.transformPoint(mesh->vPos(v)), direction, hit, t) || std::abs(t) > reach)
            return false;
        // The signed distance puts the vertex on the surface from either
        // side; dividing by the thickness undoes the shape's scale along its
        // second axis, so the world move is the distance itself.
        mesh->vPos(v) = mesh->vPos(v) + up * (t / record.Thickness);
        return true;
    };
    std::vector<char> onTooth(mesh->vn(), 0);
    bool anyHit = false;
    for (std::uint32_t v = 0; v < mesh->vn(); ++v) {
        if (mesh->isVertDeleted(v) || !mesh->isVertSelected(v))
            continue;
        onTooth[v] = press(v, farAway) ? 1 : 0;
        anyHit = anyHit || onTooth[v] != 0;
    }
    if (!anyHit)
        return false;
    refineBaseOnTooth(record, tooth, onTooth, press);
    record.mesh->computeVertexFaceNormalizedNormals(true);
    return true;
}

bool intersectBase(const attachmentDescriptor& record, const toothLines& tooth, const point3f& normal,
                   const matrix4f& placement, float& displacement, bool& inside)
{
    displacement = 0.0f;
    inside = false;
    if (!record.mesh || record.mesh->vn() == 0)
        return false;
    const point3f n = normalized(normal);
    float bestPositive = -100000.0f, bestNegative = -100000.0f;
    int hits = 0;
    const auto* mesh = record.mesh->getEditMesh();
    for (std::uint32_t v = 0; v < mesh->vn(); ++v) {
        if (mesh->isVertDeleted(v) || !mesh->isVertSelected(v))
            continue;
        const point3f p = placement.transformPoint(mesh->vPos(v));
        point3f hit;
        float t = 0.0f;
        if (!tooth.intersect(p, n, hit, t))
            continue;
        const float f = n.dot(hit - p);
        ++hits;
        if (f >= 0.0f && f > bestPositive) {
            bestPositive = f;
            inside = true;
        } else if (f < 0.0f && f > bestNegative) {
            bestNegative = f;
        }
    }
    if (hits == 0)
        return false;
    displacement = inside ? bestPositive : bestNegative;
    return true;
}

} // namespace

bool attachmentModifierInterface::adaptBaseToTooth(attachmentDescriptor& record, const editMeshNode& tooth)
{
    return adaptBase(record, toothLines(tooth));
}

bool attachmentModifierInterface::refitToTooth(attachmentDescriptor& record, editMeshNode* tooth)
{
    if (record.FileName.empty() || !setShape(record, record.FileName))
        return false;
    if (tooth && adaptBaseToTooth(record, *tooth))
        finishPartMesh(*record.mesh);
    return true;
}

bool attachmentModifierInterface::rebuildAndAdapt(attachmentDescriptor& record, editMeshNode& tooth)
{
    if (record.FileName.empty() || !setShape(record, record.FileName) || !adaptBaseToTooth(record, tooth))
        return false;
    finishPartMesh(*record.mesh);
    return true;
}

bool attachmentModifierInterface::computePlane(const point3f& point, std::uint32_t face, const editMeshNode& tooth,
                                               const std::vector<point3f>* smoothedNormals, plane3f& plane)
{
    if (face >= tooth.fn() || tooth.f2vNum(face) < 3)
        return false;
    point3f sum{0, 0, 0};
    const bool smoothed = smoothedNormals && smoothedNormals->size() == tooth.vn();
    if (!smoothed)
        std::printf("ALERT computePlane no smoothedNormal !!!!!\n");
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t v = tooth.fV(face, i);
        sum = sum + (smoothed ? (*smoothedNormals)[v] : tooth.vNor(v));
    }
    if (sum.length() == 0.0f)
        return false;
    plane = plane3f::fromPointNormal(point, normalized(sum * (1.0f / 3.0f)));
    return true;
}

bool attachmentModifierInterface::attachmentIntersectTooth(const attachmentDescriptor& record, const editMeshNode& tooth,
                                                           const point3f& normal, const matrix4f& placement,
                                                           float& displacement, bool& inside)
{
    return intersectBase(record, toothLines(tooth), normal, placement, displacement, inside);
}

bool attachmentModifierInterface::placeOnToothSurface(bool adapt, bool computePlaneToo, attachmentDescriptor& record,
                                                      editMeshNode& tooth, const std::vector<point3f>* smoothedNormals,
                                                      const point3f& point)
{
    if (tooth.fn() == 0 || record.referenceDirection.length() == 0.0f || !record.mesh)
        return false;
    const matrix4f rot = record.RotMatrix, tra = record.TraMatrix;
    const plane3f plane = record.Plane;
    const float displacement = record.Displacement;
    const auto shapeState = record.shapeState, placementState = record.placementState;
    const auto restore = [&] {
        record.RotMatrix = rot;
        record.TraMatrix = tra;
        record.Plane = plane;
        record.Displacement = displacement;
        record.shapeState = shapeState;
        record.placementState = placementState;
    };
    if (computePlaneToo) {
        float distance = 0.0f;
        point3f closest;
        std::uint32_t face = 0;
        if (!tooth.getClosestPoint(point, farAway, distance, closest, face))
            return false;
        tooth.computeVertexFaceNormalizedNormals(false);
        record.TraMatrix = matrix4f::translation(closest);
        if (!computePlane(closest, face, tooth, smoothedNormals, record.Plane)) {
            std::printf("computePlane fail \n");
            restore();
            return false;
        }
        record.RotMatrix = rotationOf(
            NUX::MATH::quaternion<float>::align(normalized(record.referenceDirection), record.Plane.normal));
    }
    record.Displacement = 0.0f;
    record.rebuildShapeState();
    matrix4f placement;
    record.getPlacementMatrix(placement);
    float shift = 0.0f;
    bool inside = false;
    const toothLines lines(tooth);
    if (!intersectBase(record, lines, record.Plane.normal, placement, shift, inside)) {
        std::printf("attachmentIntersectTooth fail\n");
        restore();
        return false;
    }
    record.Displacement = shift;
    if (adapt && adaptBase(record, lines))
        finishPartMesh(*record.mesh);
    record.rebuildShapeState();
    return true;
}

float attachmentModifierInterface::inPlaneAngleToDirection(const attachmentDescriptor& record, const point3f& direction)
{
    matrix4f placement;
    record.getPlacementMatrix(placement);
    const point3f z = normalized(placement.transformVector({0, 0, 1}));
    const point3f o = record.Plane.project(placement.transformPoint({0, 0, 0}));
    const point3f e = record.Plane.project(o + direction * 10.0f);
    const point3f h = record.Plane.project(o + z * 10.0f);
    const float c = std::clamp(normalized(o - e).dot(normalized(o - h)), -1.0f, 1.0f);
    return float(std::acos(double(c)) * 180.0 / 3.14159265358979323846);
}

bool attachmentModifierInterface::alignToDirection(attachmentDescriptor& record, const point3f& direction,
                                                   editMeshNode& tooth)
{
    for (int pass = 0; pass < 8; ++pass) {
        point3f scale, angles, translation;
        record.decomposeShape(scale, angles, translation);
        const float a = inPlaneAngleToDirection(record, direction);
        point3f plus = angles, minus = angles;
        plus.x += a;
        minus.x -= a;
        record.rebuildShapeState(plus);
        const float remainingPlus = inPlaneAngleToDirection(record, direction);
        record.rebuildShapeState(minus);
        const float remainingMinus = inPlaneAngleToDirection(record, direction);
        const bool takePlus = remainingPlus <= remainingMinus;
        record.rebuildShapeState(takePlus ? plus : minus);
        const float remaining = takePlus ? remainingPlus : remainingMinus;
        if (!rebuildAndAdapt(record, tooth)) {
            record.rebuildShapeState(angles);
            rebuildAndAdapt(record, tooth);
            return false;
        }
        if (remaining == 0.0f)
            return true;
    }
    return true;
}

bool attachmentModifierInterface::rotateAboutUpAxis(attachmentDescriptor& record, float degrees, editMeshNode& tooth)
{
    point3f scale, angles, translation;
    record.decomposeShape(scale, angles, translation);
    point3f turned = angles;
    turned.x += degrees;
    record.rebuildShapeState(turned);
    if (rebuildAndAdapt(record, tooth))
        return true;
    record.rebuildShapeState(angles);
    rebuildAndAdapt(record, tooth);
    return false;
}

// Side measuring and the moves over the tooth -------------------------------

bool attachmentModifierInterface::measureToothSides(attachmentFitRecord& fit, const attachmentDescriptor& record,
                                                    editMeshNode* tooth, const matrix4f& toothMatrix) const
{
    const auto fail = [&fit] {
        for (float& d : fit.sideDistances) d = 0.0f;
        return false;
    };
    if (!tooth || tooth->fn() == 0)
        return fail();
    matrix4f placement;
    record.getPlacementMatrix(placement);
    float distance = 0.0f;
    std::uint32_t face = 0;
    if (!tooth->getClosestPoint(placement.transformPoint({0, 0, 0}), farAway, distance, fit.centre, face))
        return fail();
    const point3f up = normalized(toothMatrix.transformVector(record.IndexGroup == 0 ? point3f{0, 1, 0}
                                                                                      : point3f{0, -1, 0}));
    const point3f side = normalized(toothMatrix.transformVector({1, 0, 0}));
    const point3f across = normalized(side.cross(up));
    float height = 0.0f, width = 0.0f;
    const bool measured =
        computeToothSideDimension(*tooth, fit.centre, up, side, across, fit.sectionMeshes[0], fit.sectionMeshes[1],
                                  fit.sidePlanes[0], fit.sidePlanes[1], fit.sidePlanes[2], fit.sidePlanes[3],
                                  fit.sidePoints, height, width);
    // The sections are drawn as black lines while the part is selected.
    for (editMeshNode& section : fit.sectionMeshes) {
        section.setRenderFlags(2);
        section.setVertexColor({0, 0, 0, 255});
        section.invalidateRenderData();
    }
    if (!measured)
        return fail();
    for (int i = 0; i < 4; ++i) fit.sideDistances[i] = fit.sidePoints[i].distance(fit.centre);
    return true;
}

bool attachmentModifierInterface::refitAndMeasure(attachmentDescriptor& record, editMeshNode* tooth,
                                                  const matrix4f& toothMatrix,
                                                  const std::vector<point3f>* smoothedNormals, const point3f& point,
                                                  attachmentFitRecord& fit)
{
    if (record.FileName.empty() || !setShape(record, record.FileName))
        return false;
    const bool placed =
        tooth && placeOnToothSurface(adaptAfterPlacement, true, record, *tooth, smoothedNormals, point);
    measureToothSides(fit, record, tooth, toothMatrix);
    return placed;
}

bool attachmentModifierInterface::shiftOverTooth(attachmentDescriptor& record, attachmentFitRecord& fit, int section,
                                                 const point3f& shift, editMeshNode& tooth, const point3f& direction,
                                                 const matrix4f& toothMatrix,
                                                 const std::vector<point3f>* smoothedNormals)
{
    point3f onSection;
    if (!closestOnSection(fit.sectionMeshes[section], fit.centre + shift, onSection))
        return false;
    if (!refitAndMeasure(record, &tooth, toothMatrix, smoothedNormals, onSection, fit))
        return false;
    if (!isMeasured(fit))
        return false;
    if (direction.length() > 0.0f)
        alignToDirection(record, direction, tooth);
    return true;
}

bool attachmentModifierInterface::moveToSideDistance(attachmentDescriptor& record, int side, int partner, int section,
                                                     float target, attachmentFitRecord& fit, editMeshNode* tooth,
                                                     const point3f& direction, const matrix4f& toothMatrix,
                                                     const std::vector<point3f>* smoothedNormals)
{
    if (side < 0 || side > 3 || partner < 0 || partner > 3 || section < 0 || section > 1)
        return false;
    if (!isMeasured(fit))
        return false;
    for (int pass = 0; pass < 32; ++pass) {
        const float d = fit.sideDistances[side];
        const float step = std::abs(target - d);
        if (step < 0.01f)
            return true;
        if (!tooth)
            return false;
        // Growing the distance to a side means going towards its partner.
        const point3f towards = normalized(fit.sidePlanes[target >= d ? partner : side].normal);
        if (!shiftOverTooth(record, fit, section, towards * step, *tooth, direction, toothMatrix, smoothedNormals))
            return false;
        if (std::abs(fit.sideDistances[side] - target) < 0.01f)
            return true;
    }
    return false;
}

bool attachmentModifierInterface::balanceSidePair(attachmentDescriptor& record, int a, int b, int section,
                                                  attachmentFitRecord& fit, editMeshNode* tooth,
                                                  const point3f& direction, const matrix4f& toothMatrix,
                                                  const std::vector<point3f>* smoothedNormals)
{
    if (a < 0 || a > 3 || b < 0 || b > 3 || section < 0 || section > 1)
        return false;
    if (!isMeasured(fit))
        return false;
    for (int pass = 0; pass < 32; ++pass) {
        const float da = fit.sideDistances[a], db = fit.sideDistances[b];
        const int larger = db > da ? b : a;
        const float half = std::max(da, db) - (da + db) * 0.5f;
        if (half < 0.01f)
            return true;
        if (!tooth)
            return false;
        const point3f towards = normalized(fit.sidePlanes[larger].normal);
        if (!shiftOverTooth(record, fit, section, towards * half, *tooth, direction, toothMatrix, smoothedNormals))
            return false;
        if (std::abs(fit.sideDistances[a] - fit.sideDistances[b]) < 0.01f)
            return true;
    }
    return false;
}

bool attachmentModifierInterface::centreOnTooth(attachmentDescriptor& record, attachmentFitRecord& fit,
                                                editMeshNode* tooth, const point3f& direction,
                                                const matrix4f& toothMatrix,
                                                const std::vector<point3f>* smoothedNormals)
{
    bool ok = balanceSidePair(record, 2, 3, 0, fit, tooth, direction, toothMatrix, smoothedNormals);
    ok = balanceSidePair(record, 0, 1, 1, fit, tooth, direction, toothMatrix, smoothedNormals) && ok;
    ok = balanceSidePair(record, 2, 3, 0, fit, tooth, direction, toothMatrix, smoothedNormals) && ok;
    ok = balanceSidePair(record, 0, 1, 1, fit, tooth, direction, toothMatrix, smoothedNormals) && ok;
    return ok;
}

// Refit of a jaw's positions ------------------------------------------------

editMeshNode* attachmentModifierInterface::toothOfPosition(std::uint64_t position, std::int32_t tooth,
                                                           const jawToothMeshes& teeth,
                                                           const std::vector<layerToothMeshes>* perLayer)
{
    if (tooth < 0 || tooth >= 16)
        return nullptr;
    if (position == 0 || !perLayer || perLayer->size() < position)
        return teeth.teeth[tooth];
    const layerToothMeshes& layer = (*perLayer)[position - 1];
    return layer.flags[tooth] == 1 ? teeth.replacements[tooth] : layer.teeth[tooth];
}

void attachmentModifierInterface::refitAttachmentsOfLayer(std::list<attachmentDescriptor>& attachments,
                                                          std::uint64_t position, const jawToothMeshes& teeth,
                                                          const std::vector<layerToothMeshes>* perLayer)
{
    for (attachmentDescriptor& attachment : attachments)
        refitToTooth(attachment, toothOfPosition(position, attachment.Index, teeth, perLayer));
}
