// The mesh interface's own operations, written over the accessor and the
// building operations so that every mesh kind has them: primitives,
// selection by rectangle and sphere, picking, plane cuts, border marks and
// inflation.
#include "engine_types/mesh/meshInterface.h"

#include "engine_types/math/spatialFunctors.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace NUX::MESH {

namespace {

constexpr double pi = 3.14159265358979323846;

// Finishes a primitive: normals, adjacency, boxes.
void finishPrimitive(meshInterface& m)
{
    // Forced, because the vertices were just replaced and normals already marked up to date would
    // otherwise be kept.
    m.computeVertexFaceNormalizedNormals(true);
    m.computeFaceFaceTopology();
    // The reference box is cached until cleared, so without this a later query could return the
    // box of the previous shape.
    m.clearAxisAlignedBoundingBoxRef();
    m.clearAxisAlignedBoundingBoxVert();
}

// Screen position (pixels, y down) and clip w of an object-space point.
bool projectPoint(const MATH::matrix4<float>& toClip, const RENDERING::RENDERSTATE::viewportstate& vp,
                  const point3f& p, float& sx, float& sy)
{
    const MATH::point4<float> c = toClip.transform(MATH::point4<float>(p, 1.0f));
    // At w <= 0 the point lies on or behind the eye plane, and the division would fail or mirror
    // it onto the screen. The negated test refuses a NaN w as well.
    if (!(c.w > 0.0f))
        return false;
    // Maps -1..1 onto the applied rectangle: with an applied x of 0 and a width of 800, c.x / c.w
    // = 0.5 gives 1.5 * 0.5 * 800 = 600. The y line is flipped because clip y points up and pixel
    // y down.
    sx = float(vp.appliedX()) + (c.x / c.w + 1.0f) * 0.5f * float(vp.appliedWidth());
    sy = float(vp.appliedY()) + (1.0f - c.y / c.w) * 0.5f * float(vp.appliedHeight());
    return true;
}

// Mean of the corner positions, not the centre of area. A face without corners gives the origin
// instead of a division by zero.
point3f faceCentre(const meshInterface& m, ulong32 f)
{
    point3f c(0, 0, 0);
    const ulong32 n = m.f2vNum(f);
    for (ulong32 i = 0; i < n; ++i)
        c += m.vPos(m.fV(f, i));
    return n == 0 ? c : c * (1.0f / float(n));
}

// Gate for the helpers and loops below that read corners 0 to 2 or index vPos, which does no
// checking itself. Callers run it before faceCentre, faceNormal or a fan loop.
bool cornersValid(const meshInterface& m, ulong32 f)
{
    const ulong32 n = m.f2vNum(f), vn = m.vn();
    if (n < 3)
        return false;
    for (ulong32 i = 0; i < n; ++i)
        if (m.fV(f, i) >= vn)
            return false;
    return true;
}

// Unit normal of face f from its first fan triangle (zero when degenerate).
point3f faceNormal(const meshInterface& m, ulong32 f)
{
    // Reads three corners unchecked, so cornersValid must have passed. The corner order decides
    // which side the normal points to.
    const point3f a = m.vPos(m.fV(f, 0)), b = m.vPos(m.fV(f, 1)), c = m.vPos(m.fV(f, 2));
    const point3f n = (b - a).cross(c - a);
    const float l = n.length();
    return l > 0.0f ? n * (1.0f / l) : point3f(0, 0, 0);
}

// Counts of faces on each undirected edge, from the face-vertex relation.
std::map<std::pair<ulong32, ulong32>, ulong32> edgeUse(const meshInterface& m)
{
    std::map<std::pair<ulong32, ulong32>, ulong32> use;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || !cornersValid(m, f))
            continue;
        const ulong32 n = m.f2vNum(f);
        for (ulong32 i = 0; i < n; ++i) {
            // The modulo closes the polygon with the edge from the last corner to the first.
            const ulong32 a = m.fV(f, i), b = m.fV(f, (i + 1) % n);
            // The smaller index goes first, so neighbours that walk a shared edge in opposite
            // directions meet at one entry: 5-2 and 2-5 both count under {2, 5}.
            ++use[{std::min(a, b), std::max(a, b)}];
        }
    }
    return use;
}

} // namespace

meshInterface::meshInterface()
{
    // The fields are new and nobody observes them yet: their first values
    // are written in place. Set through the fields, each would be notified,
    // and on a worker (meshes are built by the case readers) queued for the
    // GUI thread with a wake-up of its loop, six times per mesh.
    renderStates.shading.V() = ulong32(MESH_SHADING_SMOOTH);
    renderStates.displayFlags.V() = SYSTEM::flags<int>(RENDER_FACES);
    // A model's default look: the warm light surface of a plaster cast.
    renderStates.material.diffuse.V() = CORE::color(235, 215, 195, 255);
    // Front and back get the same colours, so an open surface looks alike from both sides. Alpha
    // 255 makes isTranslucent() false for a new mesh.
    renderStates.material.backDiffuse.V() = CORE::color(235, 215, 195, 255);
    renderStates.material.ambient.V() = CORE::color(70, 70, 70, 255);
    renderStates.material.backAmbient.V() = CORE::color(70, 70, 70, 255);
}

// ---- primitives

void meshInterface::makeQuad(const MATH::plane3<float>& plane, float size)
{
    const float l = plane.normal.length();
    // A zero normal or a size that is not positive leaves an empty mesh; written as negated tests,
    // these also catch NaN.
    if (!(l > 0.0f) || !(size > 0.0f)) {
        clear();
        return;
    }
    const point3f n = plane.normal * (1.0f / l);
    // The plane is normal . p + constant = 0, with a normal of any length. For normal (0, 0, 2)
    // and constant -4 the centre is (0, 0, 1) * (4 / 2) = (0, 0, 2).
    const point3f centre = n * (-plane.constant / l);
    // Two unit directions in the plane, u x v = n.
    const point3f helper = std::fabs(n.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    // The helper axis is x unless n lies close to x, and then y, so it is not parallel to n and
    // the cross product has a length to normalize.
    const point3f u = helper.cross(n).normalized();
    const point3f v = n.cross(u);
    const float h = size * 0.5f;
    // The corners go round counter-clockwise seen from the tip of n, which is the order the other
    // overload expects; that one also clears the mesh and finishes it.
    makeQuad(centre - u * h - v * h, centre + u * h - v * h, centre + u * h + v * h, centre - u * h + v * h);
}

void meshInterface::makeQuad(const point3f& a, const point3f& b, const point3f& c, const point3f& d)
{
    clear();
    const ulong32 i0 = addVertex(a), i1 = addVertex(b), i2 = addVertex(c), i3 = addVertex(d);
    // Both triangles share the diagonal a-c and keep the winding of the quad, so they face the
    // same way.
    addTriFace(i0, i1, i2);
    addTriFace(i0, i2, i3);
    finishPrimitive(*this);
}

void meshInterface::makeCube()
{
    clear();
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                addVertex(float(x) - 0.5f, float(y) - 0.5f, float(z) - 0.5f);
    // Vertex index = x + 2y + 4z; each side as two triangles, counter-
    // clockwise seen from outside.
    const ulong32 quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        addTriFace(q[0], q[1], q[2]);
        addTriFace(q[0], q[2], q[3]);
    }
    finishPrimitive(*this);
}

// Each pole is one vertex, with rings - 1 circles between them: 2 + (rings - 1) * segments
// vertices in all. The smallest sphere, 2 rings by 3 segments, has 5 vertices and 6 triangles.
void meshInterface::makeSphere(ulong32 rings, ulong32 segments)
{
    rings = std::max<ulong32>(rings, 2);
    segments = std::max<ulong32>(segments, 3);
    clear();
    const ulong32 south = addVertex(0.0f, 0.0f, -1.0f);
    for (ulong32 r = 1; r < rings; ++r) {
        // r = 0 would be the south pole, so the loop starts at 1: with 4 rings the circles lie at
        // -45, 0 and 45 degrees.
        const double theta = pi * double(r) / double(rings) - pi / 2.0; // latitude
        for (ulong32 s = 0; s < segments; ++s) {
            const double phi = 2.0 * pi * double(s) / double(segments);
            addVertex(float(std::cos(theta) * std::cos(phi)), float(std::cos(theta) * std::sin(phi)),
                      float(std::sin(theta)));
        }
    }
    const ulong32 north = addVertex(0.0f, 0.0f, 1.0f);
    // Vertex index of a circle point, which relies on the order of the addVertex calls above. The
    // leading 1 skips the south pole and the modulo closes the seam: with 8 segments at(2, 8) is 1
    // + 8 + 0 = 9, the first point of ring 2.
    auto at = [&](ulong32 ring, ulong32 s) { return 1 + (ring - 1) * segments + s % segments; };
    // The south fan runs against the angle and the north fan with it, so that both face outwards.
    for (ulong32 s = 0; s < segments; ++s)
        addTriFace(south, at(1, s + 1), at(1, s));
    // With 2 rings this loop does not run, and the two pole fans meet at the single circle.
    for (ulong32 r = 1; r + 1 < rings; ++r)
        for (ulong32 s = 0; s < segments; ++s) {
            addTriFace(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            addTriFace(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    for (ulong32 s = 0; s < segments; ++s)
        addTriFace(north, at(rings - 1, s), at(rings - 1, s + 1));
    finishPrimitive(*this);
}

void meshInterface::makeCone(ulong32 segments, float baseRadius, float topRadius, float height)
{
    // One band is enough for straight sides; a top radius of 0 becomes a single tip vertex there.
    makeCylinder(segments, 1, baseRadius, topRadius, height);
}

void meshInterface::makeCylinder(ulong32 segments, ulong32 stacks, float bottomRadius, float topRadius, float height)
{
    segments = std::max<ulong32>(segments, 3);
    stacks = std::max<ulong32>(stacks, 1);
    clear();
    // clear() has already run, so refused dimensions leave an empty mesh. One radius may be 0, but
    // not both.
    if (!(height > 0.0f) || !(bottomRadius >= 0.0f) || !(topRadius >= 0.0f) ||
        !(bottomRadius > 0.0f || topRadius > 0.0f))
        return;
    const ulong32 bottomCentre = addVertex(0.0f, 0.0f, 0.0f);
    // A ring of radius 0 is one vertex (the tip), so the surface stays free
    // of degenerate faces.
    std::vector<std::vector<ulong32>> ring(stacks + 1);
    for (ulong32 k = 0; k <= stacks; ++k) {
        const float t = float(k) / float(stacks);
        const float r = bottomRadius + (topRadius - bottomRadius) * t, z = height * t;
        if (r == 0.0f) {
            // Every slot of a pointed ring holds the same index, which is how the band loop below
            // recognises a tip.
            ring[k].assign(segments, addVertex(0.0f, 0.0f, z));
            continue;
        }
        for (ulong32 s = 0; s < segments; ++s) {
            const double phi = 2.0 * pi * double(s) / double(segments);
            ring[k].push_back(addVertex(float(r * std::cos(phi)), float(r * std::sin(phi)), z));
        }
    }
    const ulong32 topCentre = addVertex(0.0f, 0.0f, height);
    const bool bottomTip = bottomRadius == 0.0f, topTip = topRadius == 0.0f;
    for (ulong32 s = 0; s < segments; ++s) {
        const ulong32 n = (s + 1) % segments;
        if (!bottomTip)
            addTriFace(bottomCentre, ring[0][n], ring[0][s]);
        for (ulong32 k = 0; k < stacks; ++k) {
            // a and b lie on the lower ring, c and d above them. At a pointed bottom a == b and
            // only a, c, d is added; at a pointed top c == d and only a, b, c is added.
            const ulong32 a = ring[k][s], b = ring[k][n], c = ring[k + 1][n], d = ring[k + 1][s];
            if (a != b)
                addTriFace(a, b, c);
            if (c != d)
                addTriFace(a, c, d);
        }
        if (!topTip)
            addTriFace(topCentre, ring[stacks][s], ring[stacks][n]);
    }
    // The unused centres of pointed ends stay unreferenced; drop them.
    if (bottomTip || topTip)
        removeUnReferenceVertex();
    // Comes after the removal, so that normals and adjacency are built for the vertices that
    // remain.
    finishPrimitive(*this);
}

// ---- selection

ulong32 meshInterface::selectFacesWithRect(float x0, float y0, float x1, float y1, bool deselect)
{
    if (!hasView_)
        return 0;
    // The two corners may be given in any order, and a centre exactly on the border counts as
    // inside.
    const float lx = std::min(x0, x1), hx = std::max(x0, x1), ly = std::min(y0, y1), hy = std::max(y0, y1);
    const MATH::matrix4<float> toClip = renderMatrix.cV();
    ulong32 changed = 0;
    for (ulong32 f = 0; f < fn(); ++f) {
        // Skips faces already in the wanted state: selected ones when selecting, unselected ones
        // when deselecting. The result therefore counts real changes.
        if (isFaceDeleted(f) || !cornersValid(*this, f) || isFaceSelected(f) != deselect)
            continue;
        float sx, sy;
        if (!projectPoint(toClip, viewport, faceCentre(*this, f), sx, sy))
            continue;
        if (sx < lx || sx > hx || sy < ly || sy > hy)
            continue;
        deselect ? deselectFace(f) : selectFace(f);
        ++changed;
    }
    return changed;
}

ulong32 meshInterface::selectFacesWithSphere(const MATH::sphere3<float>& sphere, bool deselect)
{
    if (sphere.isNull())
        return 0;
    const float r2 = sphere.radius * sphere.radius;
    ulong32 changed = 0;
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f) || !cornersValid(*this, f) || isFaceSelected(f) != deselect)
            continue;
        bool meets = false;
        const ulong32 n = f2vNum(f);
        const point3f& a = vPos(fV(f, 0));
        // Tests the triangles of the corner fan one by one and stops at the first that meets the
        // sphere.
        for (ulong32 i = 1; i + 1 < n && !meets; ++i) {
            const point3f q = MATH::SPATIAL::GEOMETRY::closestPointOnTriangle(sphere.center, a, vPos(fV(f, i)),
                                                                             vPos(fV(f, i + 1)));
            // Compares squared lengths to save the root; a face that just touches the sphere
            // counts.
            meets = (q - sphere.center).lengthSquared() <= r2;
        }
        if (!meets)
            continue;
        deselect ? deselectFace(f) : selectFace(f);
        ++changed;
    }
    return changed;
}

// ---- picking

void meshInterface::updateRenderMatrix(RENDERING::renderingContext* context)
{
    RENDERING::renderer* r = context != nullptr ? context->getRenderer() : nullptr;
    // Without a renderer, camera or viewport the method returns early and the view captured before
    // stays in force.
    if (r == nullptr)
        return;
    const RENDERING::cameraState* cam = r->getCurrentCameraState();
    const RENDERING::RENDERSTATE::viewportstate* vp = r->getCurrentViewportState();
    if (cam == nullptr || vp == nullptr)
        return;
    // Identity when the context has no transform stack, so object space then equals world space.
    MATH::matrix4<float> world(true);
    if (context->pTransformStack != nullptr)
        world = context->pTransformStack->current();
    transform.worldMatrix = world;
    camera.projMatrix = cam->projMatrix.cV();
    camera.viewMatrix = cam->viewMatrix.cV();
    viewport.x = vp->x.cV();
    viewport.y = vp->y.cV();
    viewport.width = vp->width.cV();
    viewport.height = vp->height.cV();
    viewport.marginLeft = vp->marginLeft.cV();
    viewport.marginTop = vp->marginTop.cV();
    viewport.marginRight = vp->marginRight.cV();
    viewport.marginBottom = vp->marginBottom.cV();
    // World first, then view, then projection: the product takes object-space points straight to
    // clip space, as projectPoint and pickRay need.
    renderMatrix = world * cam->viewMatrix.cV() * cam->projMatrix.cV();
    // A viewport without area would make pickRay divide by zero, so it counts as no view, even if
    // an earlier one was captured.
    hasView_ = viewport.appliedWidth() > 0 && viewport.appliedHeight() > 0;
}

bool meshInterface::pickRay(float x, float y, point3f& origin, point3f& direction) const
{
    if (!hasView_)
        return false;
    MATH::matrix4<float> inv = renderMatrix.cV();
    if (!inv.invert())
        return false;
    // Undoes the mapping of projectPoint: with an applied x of 0 and a width of 800, pixel 600
    // gives 600 / 800 * 2 - 1 = 0.5.
    const float nx = (x - float(viewport.appliedX())) / float(viewport.appliedWidth()) * 2.0f - 1.0f;
    const float ny = 1.0f - (y - float(viewport.appliedY())) / float(viewport.appliedHeight()) * 2.0f;
    auto unproject = [&](float z, point3f& out) {
        const MATH::point4<float> p = inv.transform(MATH::point4<float>(nx, ny, z, 1.0f));
        // w = 0 is a point at infinity, which has no position to divide out.
        if (p.w == 0.0f)
            return false;
        out = {p.x / p.w, p.y / p.w, p.z / p.w};
        return true;
    };
    point3f nearPoint, farPoint;
    // Unprojects the pixel at depths 0 and 1; the ray starts at the first point and heads for the
    // second. The inverse includes the world transform, so both are in object space.
    if (!unproject(0.0f, nearPoint) || !unproject(1.0f, farPoint))
        return false;
    const point3f d = farPoint - nearPoint;
    if (!(d.lengthSquared() > 0.0f))
        return false;
    origin = nearPoint;
    direction = d.normalized();
    return true;
}

bool meshInterface::getRayIntersect(const MATH::ray3<float>& ray, point3f& hit, ulong32& face) const
{
    const point3f& o = ray.origin;
    const point3f& dir = ray.direction;
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    // Tries each live face in turn without a spatial index, so the cost grows with the size of the
    // mesh.
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f) || !cornersValid(*this, f))
            continue;
        const point3f& a = vPos(fV(f, 0));
        for (ulong32 i = 1; i + 1 < f2vNum(f); ++i) {
            // Moller-Trumbore, both sides.
            const point3f e1 = vPos(fV(f, i)) - a, e2 = vPos(fV(f, i + 1)) - a;
            const point3f p = dir.cross(e2);
            const float det = e1.dot(p);
            // A determinant near 0 means the ray runs parallel to the triangle or the triangle has
            // no area. Using the absolute value accepts hits from both sides.
            if (!(std::fabs(det) > 1e-20f))
                continue;
            const float inv = 1.0f / det;
            const point3f s = o - a;
            // u and v are the weights of the second and third corner; the point is inside when
            // neither is negative and their sum is at most 1.
            const float u = s.dot(p) * inv;
            if (u < 0.0f || u > 1.0f)
                continue;
            const point3f q = s.cross(e1);
            const float v = dir.dot(q) * inv;
            if (v < 0.0f || u + v > 1.0f)
                continue;
            const float t = e2.dot(q) * inv;
            // t counts in lengths of the direction, and t < 0 lies behind the origin. The strict
            // comparison keeps the lowest face index when two hits are equally near, as on a
            // shared edge.
            if (t >= 0.0f && t < best) {
                best = t;
                face = f;
                found = true;
            }
        }
    }
    // On a miss neither hit nor face has been written, so the caller's values stay.
    if (found)
        hit = o + dir * best;
    return found;
}

bool meshInterface::getRayIntersect(const MATH::ray3<float>& ray, point3f& hit) const
{
    ulong32 face = 0;
    return getRayIntersect(ray, hit, face);
}

bool meshInterface::getRayIntersect(float x, float y, point3f& hit, ulong32& face) const
{
    point3f o, d;
    // The ray is built first; without a captured view the search does not run and the result is
    // false.
    return pickRay(x, y, o, d) && getRayIntersect(MATH::ray3<float>(o, d), hit, face);
}

bool meshInterface::getRayIntersect(float x, float y, point3f& hit) const
{
    ulong32 face = 0;
    return getRayIntersect(x, y, hit, face);
}

bool meshInterface::getPlaneIntersect(const MATH::plane3<float>& plane,
                                      std::vector<std::pair<point3f, point3f>>& segments) const
{
    segments.clear();
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f) || !cornersValid(*this, f))
            continue;
        // Crossings of the face's edges; a corner on the plane counts once.
        std::vector<point3f> cut;
        const ulong32 n = f2vNum(f);
        for (ulong32 i = 0; i < n; ++i) {
            const point3f& a = vPos(fV(f, i));
            const point3f& b = vPos(fV(f, (i + 1) % n));
            const float da = plane.signedDistance(a), db = plane.signedDistance(b);
            // Each corner is tested only as the start of its own edge. An edge that ends on the
            // plane adds nothing, because the next edge adds that corner.
            if (da == 0.0f)
                cut.push_back(a);
            else if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f))
                cut.push_back(a + (b - a) * (da / (da - db)));
        }
        // A face that touches the plane with a single corner yields one point and no segment.
        if (cut.size() >= 2 && cut.front() != cut.back())
            segments.emplace_back(cut.front(), cut.back());
    }
    return !segments.empty();
}

bool meshInterface::isABackFace(ulong32 f, const RENDERING::RENDERSTATE::viewportstate& vp,
                                const RENDERING::cameraState& cam, const RENDERING::transformState& xf) const
{
    (void)vp;
    // A bad index or broken corners answer false, the same as a face turned towards the eye.
    if (f >= fn() || !cornersValid(*this, f))
        return false;
    // The eye in object space: the origin of the inverse of world * view.
    MATH::matrix4<float> toView = xf.worldMatrix.cV() * cam.viewMatrix.cV();
    // After this the matrix leads from view space back to object space, despite its name.
    if (!toView.invert())
        return false;
    const point3f eye = toView.transformPoint(point3f(0, 0, 0));
    const MATH::matrix4<float>& proj = cam.projMatrix.cV();
    // An orthographic projection (w column 0 0 0 1) looks along the view's z.
    const bool orthographic = proj(2, 3) == 0.0f && proj(3, 3) == 1.0f;
    const point3f centre = faceCentre(*this, f);
    // In an orthographic view the direction to the eye is the same for every face, so it comes
    // from the view axis; in a perspective view it runs from the face centre to the eye.
    const point3f toEye = orthographic ? (toView.transformVector(point3f(0, 0, -1))) : eye - centre;
    // A degenerate face has a zero normal, so the product is 0 and it does not count as a back
    // face.
    return faceNormal(*this, f).dot(toEye) < 0.0f;
}

bool meshInterface::discard()
{
    // Drops the captured view, so picking and rectangle selection fail until the next
    // updateRenderMatrix.
    hasView_ = false;
    return true;
}

// ---- borders and inflation

void meshInterface::markBoundaryVertex(std::vector<std::uint8_t>& marks) const
{
    marks.assign(vn(), 0);
    // The counts come from the face corners, so no adjacency has to be built. An edge used by one
    // live face is a border, and both its ends are marked.
    for (const auto& [edge, count] : edgeUse(*this))
        if (count == 1) {
            marks[edge.first] = 1;
            marks[edge.second] = 1;
        }
}

void meshInterface::markBorderVertex(std::vector<bool>& marks) const
{
    std::vector<std::uint8_t> bytes;
    markBoundaryVertex(bytes);
    // Turns the 0 and 1 bytes into bools, one per vertex.
    marks.assign(bytes.begin(), bytes.end());
}

void meshInterface::inflate(const std::vector<float>& distances, bool updateNormals)
{
    // The movement follows the vertex normals, so they must exist before the first vertex moves.
    if (!hasVN())
        computeVertexFaceNormalizedNormals(true);
    // The lists may differ in length: vertices without a distance stay put and surplus distances
    // are ignored.
    const ulong32 n = std::min<ulong32>(vn(), ulong32(distances.size()));
    for (ulong32 v = 0; v < n; ++v) {
        if (isVertexDeleted(v))
            continue;
        const point3f nor = vNor(v);
        vPos(v) = vPos(v) + nor * distances[v];
    }
    // The positions changed, so boxes measured before no longer fit.
    clearAxisAlignedBoundingBoxRef();
    clearAxisAlignedBoundingBoxVert();
    // When this is skipped, the normals are still those of the shape before the move.
    if (updateNormals)
        computeVertexFaceNormalizedNormals(true);
}

void meshInterface::inflate(float distance, bool updateNormals)
{
    // Gives each vertex the same distance and leaves the rest to the other overload; a negative
    // distance shrinks the mesh along its normals.
    inflate(std::vector<float>(vn(), distance), updateNormals);
}

} // namespace NUX::MESH
