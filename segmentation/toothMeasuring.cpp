/*
 * Measures crown height and width on both sides of segmented teeth and derives rotations for tooth
 * frames. For a side, a ray along x finds a surface point P, two planes through P cut the mesh
 * into section meshes, and planes pushed outward from P until they lose contact with a section
 * give the extents. computeJawDimensions spreads this over threads, one job per tooth. The two
 * frame functions each find a target direction and leave the matrix to rotationAligning.
 */
#include "segmentation/toothMeasuring.h"

#include "engine_types/mesh/editMeshNode.h"
#include "segmentation/toothDimensionDescriptor.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using NUX::MESH::editMesh;
using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;
using plane3f = NUX::MATH::plane3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

struct segment {
    point3f a;
    point3f b;
};

// The segments where the plane cuts the mesh: for a mesh with faces one per
// crossed face (polygons as fans), for a section mesh (edges only) every edge
// that reaches both sides or touches the plane.
std::vector<segment> getPlaneIntersect(const editMesh& mesh, const plane3f& plane)
{
    std::vector<segment> out;
    auto dist = [&](const point3f& p) { return double(plane.normal.dot(p)) + double(plane.constant); };
    // Section meshes have no faces, which selects this branch. Whole edges are returned, not the
    // points where they meet the plane, because boundingPlane uses their ends to tell which half
    // of the tooth they lie in.
    if (mesh.fn() == 0) {
        for (const editMesh::edge& e : mesh.getE()) {
            const point3f& a = mesh.vPos(e.v[0]);
            const point3f& b = mesh.vPos(e.v[1]);
            const double da = dist(a), db = dist(b);
            if ((da > 0) != (db > 0) || da == 0.0 || db == 0.0)
                out.push_back({a, b});
        }
        return out;
    }
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f) || mesh.F2VNUM(f) < 3)
            continue;
        const point3f& p0 = mesh.vPos(mesh.F2V(f, 0));
        for (NUX::ulong32 k = 1; k + 1 < mesh.F2VNUM(f); ++k) {
            const point3f tri[3] = {p0, mesh.vPos(mesh.F2V(f, k)), mesh.vPos(mesh.F2V(f, k + 1))};
            const double d[3] = {dist(tri[0]), dist(tri[1]), dist(tri[2])};
            point3f hits[2];
            int n = 0;
            for (int i = 0; i < 3 && n < 2; ++i) {
                const int j = (i + 1) % 3;
                // A distance of exactly 0 counts as the negative side, so a triangle gives two
                // crossings or none and the divisor below is not 0. Distances 2, -1, -1 cross at t
                // = 2/3 on the first edge and 1/3 on the last; 0, 1, 1 gives a zero-length segment
                // at the touching vertex.
                if ((d[i] > 0) == (d[j] > 0))
                    continue;
                const float t = float(d[i] / (d[i] - d[j]));
                hits[n++] = point3f::interpolate(tri[i], tri[j], t);
            }
            if (n == 2)
                out.push_back({hits[0], hits[1]});
        }
    }
    return out;
}

// A mesh of vertices and edges only, one edge per segment.
void buildSectionMesh(editMeshNode& node, const std::vector<segment>& segments)
{
    editMesh& mesh = *node.getEditMesh();
    mesh.clear();
    mesh.vertexReserve(NUX::ulong32(2 * segments.size()));
    std::vector<editMesh::edge> edges(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        edges[i].v[0] = mesh.addVertex(segments[i].a);
        edges[i].v[1] = mesh.addVertex(segments[i].b);
    }
    mesh.swapE(edges);
}

// Nearest hit at or after origin along dir (unit), over the faces as fans.
bool intersectRay(const editMesh& mesh, const point3f& origin, const point3f& dir, point3f& hit)
{
    // Möller-Trumbore test per fan triangle, in double because measureSide starts the ray 100 box
    // diagonals away. The absolute value of det accepts faces from either side; near 0 the ray
    // runs parallel to the triangle. A negative best means no hit yet.
    double best = -1.0;
    const Eigen::Vector3d o(origin.x, origin.y, origin.z), d(dir.x, dir.y, dir.z);
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f) || mesh.F2VNUM(f) < 3)
            continue;
        const point3f& q0 = mesh.vPos(mesh.F2V(f, 0));
        const Eigen::Vector3d v0(q0.x, q0.y, q0.z);
        for (NUX::ulong32 k = 1; k + 1 < mesh.F2VNUM(f); ++k) {
            const point3f& q1 = mesh.vPos(mesh.F2V(f, k));
            const point3f& q2 = mesh.vPos(mesh.F2V(f, k + 1));
            const Eigen::Vector3d e1 = Eigen::Vector3d(q1.x, q1.y, q1.z) - v0;
            const Eigen::Vector3d e2 = Eigen::Vector3d(q2.x, q2.y, q2.z) - v0;
            const Eigen::Vector3d p = d.cross(e2);
            const double det = e1.dot(p);
            if (std::abs(det) < 1e-14)
                continue;
            const Eigen::Vector3d s = o - v0;
            const double u = s.dot(p) / det;
            if (u < 0.0 || u > 1.0)
                continue;
            const Eigen::Vector3d q = s.cross(e1);
            const double v = d.dot(q) / det;
            if (v < 0.0 || u + v > 1.0)
                continue;
            const double t = e2.dot(q) / det;
            if (t >= 0.0 && (best < 0.0 || t < best))
                best = t;
        }
    }
    if (best < 0.0)
        return false;
    hit = origin + dir * float(best);
    return true;
}

// The outermost plane of normal u that still touches section S on P's side
// of the mid plane W (see computeToothSideDimension).
plane3f boundingPlane(const editMesh& section, const point3f& u, const point3f& P, const plane3f& W)
{
    const bool sideOfP = W.signedDistance(P) > 0.0f;
    float offset = 0.0f, step = 5.0f, accepted = 0.0f;
    plane3f result = plane3f::fromPointNormal(P, u);
    // Walks outward and halves the step at each miss, resuming from the last accepted offset. With
    // a section reaching 7 past P, 0 and 5 touch, 10 and 7.5 miss, 6.25 touches, 7.5 misses and
    // 6.875 touches. The last step is 5/512, about 0.0098, the first halving not above 0.01, which
    // sets the precision.
    for (;;) {
        const plane3f candidate = plane3f::fromPointNormal(P + u * offset, u);
        const std::vector<segment> cut = getPlaneIntersect(section, candidate);
        const bool ok = std::any_of(cut.begin(), cut.end(), [&](const segment& s) {
            const bool a = W.signedDistance(s.a) > 0.0f, b = W.signedDistance(s.b) > 0.0f;
            // An edge straddling W is accepted for either half; otherwise both ends must lie on
            // P's side, which keeps the opposite wall of the tooth from extending this side's
            // measure.
            return a != b || a == sideOfP;
        });
        if (ok) {
            result = candidate;
            accepted = offset;
            offset += step;
        } else if (step > 0.01f) {
            step *= 0.5f;
            offset = accepted + step;
        } else {
            break;
        }
    }
    return result;
}

// With M the identity, jaw 0 gives up (0,1,0) and z (0,0,1), the other jaw up (0,-1,0) and z
// (0,0,-1). MesioDistalPos therefore lies toward opposite ends of the z axis in the two jaws.
void toothAxes(int jaw, const matrix4f& M, point3f& up, point3f& x, point3f& z)
{
    const point3f A = jaw == 0 ? point3f{0.0f, 1.0f, 0.0f} : point3f{0.0f, -1.0f, 0.0f};
    up = M.transformVector(A).normalized();
    x = M.transformVector({1.0f, 0.0f, 0.0f}).normalized();
    z = x.cross(up).normalized();
}

bool measureSide(const editMeshNode& mesh, const point3f& up, const point3f& x, const point3f& z, bool vestibular,
                 toothDimensionDescriptor::dimensionType& side)
{
    side.reset();
    const NUX::MESH::meshBox box = mesh.getEditMesh()->computeBoundingBox();
    if (box.isEmpty())
        return false;
    const point3f c = (box.min + box.max) * 0.5f;
    const float d = box.min.distance(box.max);
    point3f P;
    // The start lies far outside the bounding box, so the nearest hit is on the outer wall of the
    // wanted side: coming from -x for vestibular, from +x for lingual. If the line through the box
    // centre meets no face, the side stays unmeasured.
    const bool hit = vestibular ? intersectRay(*mesh.getEditMesh(), c - x * (100.0f * d), x, P)
                                : intersectRay(*mesh.getEditMesh(), c + x * (100.0f * d), -x, P);
    if (!hit)
        return false;
    editMeshNode horizontal, vertical;
    point3f points[4];
    float height = 0.0f, width = 0.0f;
    plane3f planes[4];
    if (!computeToothSideDimension(mesh, P, up, x, z, horizontal, vertical, planes[0], planes[1], planes[2], planes[3],
                                   points, height, width))
        return false;
    side.UpperPos = planes[0];
    side.UpperNeg = planes[1];
    side.MesioDistalPos = planes[2];
    side.MesioDistalNeg = planes[3];
    side.Height = height;
    side.Width = width;
    return true;
}

} // namespace

bool computeToothSideDimension(const editMeshNode& mesh, const point3f& P, const point3f& up, const point3f& x,
                               const point3f& z, editMeshNode& horizontal, editMeshNode& vertical, plane3f& upperPos,
                               plane3f& upperNeg, plane3f& mesioDistalPos, plane3f& mesioDistalNeg,
                               point3f (&points)[4], float& height, float& width)
{
    const editMesh& m = *mesh.getEditMesh();
    const std::vector<segment> hs = getPlaneIntersect(m, plane3f::fromPointNormal(P, up));
    if (hs.empty())
        return false;
    buildSectionMesh(horizontal, hs);
    const std::vector<segment> vs = getPlaneIntersect(m, plane3f::fromPointNormal(P, z));
    if (vs.empty())
        return false;
    buildSectionMesh(vertical, vs);

    const NUX::MESH::meshBox box = m.computeBoundingBox();
    const plane3f W = plane3f::fromPointNormal((box.min + box.max) * 0.5f, x);
    upperPos = boundingPlane(*vertical.getEditMesh(), up, P, W);
    upperNeg = boundingPlane(*vertical.getEditMesh(), -up, P, W);
    mesioDistalPos = boundingPlane(*horizontal.getEditMesh(), z, P, W);
    mesioDistalNeg = boundingPlane(*horizontal.getEditMesh(), -z, P, W);

    // Both projections of a pair lie on one line through P, so their distance is the sum of the
    // two offsets: planes 3 above and 5 below P give a height of 8.
    points[0] = upperPos.project(P);
    points[1] = upperNeg.project(P);
    points[2] = mesioDistalPos.project(P);
    points[3] = mesioDistalNeg.project(P);
    height = points[0].distance(points[1]);
    width = points[2].distance(points[3]);
    return true;
}

bool computeToothDimensions(int jaw, const editMeshNode& mesh, const matrix4f& localOrigo,
                            toothDimensionDescriptor& dimension)
{
    dimension.onNew();
    point3f up, x, z;
    toothAxes(jaw, localOrigo, up, x, z);
    // Kept in separate variables so that a failed lingual side does not short-circuit the
    // vestibular measurement.
    const bool lingual = measureSide(mesh, up, x, z, false, dimension.lingual);
    const bool vestibular = measureSide(mesh, up, x, z, true, dimension.vestibular);
    return lingual && vestibular;
}

void computeJawDimensions(toothSegmentationDescriptor& record, int jaw)
{
    std::vector<myToothDimensionDescriptorJob> jobs;
    jobs.reserve(16);
    for (int i = 0; i < 16; ++i) {
        record.dimensions[i].onNew();
        if (record.teeth[i].fn() == 0)
            continue;
        myToothDimensionDescriptorJob job;
        job.jaw = jaw;
        job.mesh = &record.teeth[i];
        job.localOrigo = &record.localOrigo[i];
        job.dimension = &record.dimensions[i];
        jobs.push_back(job);
    }
    // Each job touches only its own tooth's mesh, matrix and record.
    std::atomic<std::size_t> next{0};
    // Each worker claims the next index from the atomic counter until none is left, so one slow
    // tooth does not hold up the others.
    auto worker = [&] {
        for (std::size_t k = next++; k < jobs.size(); k = next++) {
            myToothDimensionDescriptorJob& job = jobs[k];
            job.result = computeToothDimensions(job.jaw, *job.mesh, *job.localOrigo, *job.dimension);
        }
    };
    // hardware_concurrency may return 0, hence the lower bound of 1. The calling thread works too:
    // 14 jobs on 8 hardware threads start 7 threads.
    const std::size_t count =
        std::min<std::size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < count; ++t)
        threads.emplace_back(worker);
    worker();
    // The workers use jobs and next by reference, so they must finish before these locals go out
    // of scope.
    for (std::thread& t : threads)
        t.join();
}

matrix4f rotationAligning(const point3f& from, const point3f& to)
{
    const point3f f = from.normalized(), t = to.normalized();
    const double c = std::clamp(double(f.dot(t)), -1.0, 1.0);
    point3f axis = f.cross(t);
    // The length is the sine of the angle, near 0 for equal and for opposite vectors alike; the
    // sign of c tells them apart.
    if (axis.length() < 1e-7f) {
        if (c > 0.0)
            return matrix4f::identity();
        // Opposite vectors: a half turn about any axis perpendicular to from.
        axis = f.cross(std::abs(f.x) < 0.9f ? point3f{1.0f, 0.0f, 0.0f} : point3f{0.0f, 1.0f, 0.0f});
    }
    axis.normalize();
    return matrix4f::rotation(axis, float(std::acos(c)));
}

matrix4f computeNormalFitRotation(int jaw, editMeshNode& mesh, point3f& normal)
{
    const point3f r = jaw == 0 ? point3f{0.0f, -1.0f, 0.0f} : point3f{0.0f, 1.0f, 0.0f};
    mesh.computeVertexFaceNormalizedNormals(true);
    const editMesh& m = *mesh.getEditMesh();
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    std::size_t n = 0;
    for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
        const point3f& p = m.vNor(v);
        mean += Eigen::Vector3d(p.x, p.y, p.z);
        ++n;
    }
    if (n == 0) {
        normal = r;
        return matrix4f::identity();
    }
    mean /= double(n);
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
        const point3f& p = m.vNor(v);
        const Eigen::Vector3d q = Eigen::Vector3d(p.x, p.y, p.z) - mean;
        cov += q * q.transpose();
    }
    // The fitted plane's normal: the direction of least spread.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
    // Eigen sorts the eigenvalues in increasing order, so column 0 belongs to the smallest.
    // Normals of upright walls lie close to a plane, and this is the direction across it.
    const Eigen::Vector3d e = solver.eigenvectors().col(0);
    point3f fit{float(e.x()), float(e.y()), float(e.z())};
    fit.normalize();
    // An eigenvector's sign is arbitrary, so r decides it. r is opposite to the axis A in
    // toothAxes; with the returned matrix as localOrigo, up is therefore -normal.
    normal = fit.distance(r) <= (-fit).distance(r) ? fit : -fit;
    return rotationAligning(r, normal);
}

matrix4f computeOutwardFacingRotation(const point3f& a, const point3f& b, point3f& normal)
{
    const point3f a2{a.x, 0.0f, a.z}, b2{b.x, 0.0f, b.z};
    const point3f e = (a2 - b2).normalized();
    const point3f d = e.cross({0.0f, 1.0f, 0.0f}).normalized();
    const point3f g = (point3f{0.0f, 0.0f, 0.0f} - (a2 + b2) * 0.5f).normalized();
    // g points from the middle of a-b to the origin, so the candidate farther from g faces
    // outward. For a = (20,3,5) and b = (20,-1,-5), d and g are both (-1,0,0), so normal becomes
    // (1,0,0) and the rotation is the identity.
    normal = d.distance(g) > (-d).distance(g) ? d : -d;
    return rotationAligning({1.0f, 0.0f, 0.0f}, normal);
}
