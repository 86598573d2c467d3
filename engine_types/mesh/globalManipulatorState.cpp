/*
 * Keeps a manipulator pose as plain points and derives matrices from them on demand: point 0 is
 * the origin, and points 1 to 3 minus point 0 are the X, Y and Z rows. The rotate, translate and
 * scale edits read their axis from the current points and rewrite those points, so successive
 * edits build on each other while the reference stays put. Interpolation and rebasing replace both
 * sets. Fewer than four current points describe no frame, so the local edits then do nothing and
 * the matrix falls back to identity.
 */
#include "engine_types/mesh/globalManipulatorState.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/io/xmlNode.h"

#include <algorithm>
#include <cmath>

namespace NUX::MESH::EDITING::MANIPULATOR {

bool globalManipulatorState::saveToXML(IO::XML::xmlNode* parent, const wstring& name) const
{
    if (parent == nullptr) return false;
    IO::XML::xmlElement* e = IO::XML::xmlElement(name).connect(parent, true);
    if (e == nullptr) return false;
    bool ok = true;
    // The save call stands before `&& ok`, so a failed point does not stop the later ones from
    // being written; the result still reports the failure.
    for (const auto& p : reference) ok = p.saveToXMLW(*e, u"R", u"X", u"Y", u"Z") && ok;
    for (const auto& p : current) ok = p.saveToXMLW(*e, u"C", u"X", u"Y", u"Z") && ok;
    return ok;
}

bool globalManipulatorState::saveToXML(IO::XML::xmlNode* parent, const std::string& name) const
{
    wstring wide;
    IO::utf8ToUtf16(name, wide);
    return saveToXML(parent, wide);
}

bool globalManipulatorState::openFromXML(IO::XML::xmlElement& element)
{
    // Points are collected in local lists and moved into the state after the whole element has
    // been read, so an early return leaves the members alone. Children with other tags are
    // skipped, and an element without points succeeds and empties both sets.
    std::vector<MATH::point3<float>> ref, cur;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const auto* child = dynamic_cast<const IO::XML::xmlElement*>(element.getSlaveAtIndex(i));
        if (child == nullptr) continue;
        const wstring tag(child->getValueW());
        if (tag != u"R" && tag != u"C") continue;
        MATH::point3<float> p;
        if (!p.openFromXMLW(*child, u"X", u"Y", u"Z")) return false;
        (tag == u"R" ? ref : cur).push_back(p);
    }
    reference = std::move(ref);
    current = std::move(cur);
    return true;
}

void globalManipulatorState::reset()
{
    reference = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    current = reference;
}

void globalManipulatorState::transform(const MATH::matrix4<float>& m)
{
    for (auto& p : current)
        p = m.transformPoint(p);
}

// Axis lengths stay in the rows, so the matrix carries scale as well as rotation: points (5,0,0)
// and (7,0,0) at indices 0 and 1 give the X row (2,0,0) and the translation (5,0,0).
MATH::matrix4<float> globalManipulatorState::getCurrentMatrix() const
{
    MATH::matrix4<float> r(true);
    if (current.size() < 4)
        return r;
    for (int row = 0; row < 3; ++row) {
        const MATH::point3<float> axis = current[static_cast<std::size_t>(row) + 1] - current[0];
        for (int c = 0; c < 3; ++c)
            r(row, c) = axis[c];
    }
    r.setTranslation(current[0]);
    return r;
}

namespace {

using point3f = MATH::point3<float>;
using matrix4f = MATH::matrix4<float>;
constexpr double pi = 3.14159265358979323846;

// The frame points of a pose: origin, origin + each axis.
std::vector<point3f> framePoints(const matrix4f& pose)
{
    // Point order must match poseOf, which turns these four points back into the same pose.
    const point3f o = pose.getTranslation();
    return {o, o + pose.getAxis(0), o + pose.getAxis(1), o + pose.getAxis(2)};
}

// Same construction as getCurrentMatrix, but for a given list, so it serves the reference points
// and other states too.
matrix4f poseOf(const std::vector<point3f>& points)
{
    matrix4f r(true);
    if (points.size() < 4)
        return r;
    for (int row = 0; row < 3; ++row) {
        const point3f axis = points[std::size_t(row) + 1] - points[0];
        for (int c = 0; c < 3; ++c)
            r(row, c) = axis[c];
    }
    r.setTranslation(points[0]);
    return r;
}

// A zero-length vector has no direction, and dividing by its length would spread infinities or NaN
// into the points; the comparison also sends a NaN length to the fallback.
point3f unitOr(const point3f& v, const point3f& fallback)
{
    const float l = v.length();
    return l > 0.0f ? v * (1.0f / l) : fallback;
}

} // namespace

void globalManipulatorState::lerp(const globalManipulatorState& a, const globalManipulatorState& b, float t)
{
    if (a.current.size() != b.current.size() || a.reference.size() != b.reference.size()) {
        *this = t < 0.5f ? a : b;
        return;
    }
    auto mix = [t](const point3f& p, const point3f& q) { return p + (q - p) * t; };
    // Results go into local lists because `a` or `b` may be this very object; the members are
    // replaced once both inputs have been read.
    std::vector<point3f> ref(a.reference.size()), cur(a.current.size());
    for (std::size_t i = 0; i < ref.size(); ++i)
        ref[i] = mix(a.reference[i], b.reference[i]);
    for (std::size_t i = 0; i < cur.size(); ++i)
        cur[i] = mix(a.current[i], b.current[i]);
    // Mixing axis end points linearly would shorten a turning axis: halfway between unit X and
    // unit Y lies (0.5, 0.5, 0), of length 0.71. The first four points are therefore rebuilt from
    // a pose whose rotation, axis lengths and origin are interpolated separately.
    if (cur.size() >= 4) {
        const matrix4f pa = poseOf(a.current), pb = poseOf(b.current);
        float sa[3], sb[3];
        pa.getScale(sa[0], sa[1], sa[2]);
        pb.getScale(sb[0], sb[1], sb[2]);
        matrix4f pose = matrix4f::interpolateRotationMatricex(pa, pb, t).toMatrix4();
        for (int row = 0; row < 3; ++row) {
            // Lengths 1 and 3 at t = 0.25 give 1.5, which then stretches the whole row of the
            // interpolated rotation.
            const float s = sa[row] + (sb[row] - sa[row]) * t;
            for (int c = 0; c < 3; ++c)
                pose(row, c) *= s;
        }
        pose.setTranslation(mix(pa.getTranslation(), pb.getTranslation()));
        const std::vector<point3f> frame = framePoints(pose);
        std::copy(frame.begin(), frame.end(), cur.begin());
    }
    reference = std::move(ref);
    current = std::move(cur);
}

namespace {
void rotateLocal(std::vector<point3f>& current, int axis, float angle, bool degrees)
{
    if (current.size() < 4)
        return;
    // Origin and axis are copied before the loop, since the loop overwrites the points they come
    // from. A collapsed axis is replaced by the matching coordinate axis.
    const point3f o = current[0];
    const point3f u = unitOr(current[std::size_t(axis) + 1] - o, point3f(axis == 0, axis == 1, axis == 2));
    const float radians = degrees ? float(double(angle) * pi / 180.0) : angle;
    const matrix4f r = matrix4f::rotation(u, radians);
    // Rotating the offset from the origin keeps point 0 in place. With the origin at (1,0,0), 90
    // degrees about Z takes (2,0,0) to (1,1,0).
    for (point3f& p : current)
        p = o + r.transformVector(p - o);
}

void translateLocal(std::vector<point3f>& current, int axis, float distance)
{
    if (current.size() < 4)
        return;
    // The axis is made unit length so that `distance` does not depend on the frame's scale: an X
    // axis of length 2 moved by 3 shifts the points by 3, not 6.
    const point3f u = unitOr(current[std::size_t(axis) + 1] - current[0], point3f(axis == 0, axis == 1, axis == 2));
    for (point3f& p : current)
        p = p + u * distance;
}
} // namespace

// Index 0 picks the edge from point 0 to point 1. It is read anew at each call, so the axis
// follows earlier rotations.
void globalManipulatorState::rotateAboutXLocalAxis(const float& angle, bool degrees)
{
    rotateLocal(current, 0, angle, degrees);
}
void globalManipulatorState::rotateAboutYLocalAxis(const float& angle, bool degrees)
{
    rotateLocal(current, 1, angle, degrees);
}
void globalManipulatorState::rotateAboutZLocalAxis(const float& angle, bool degrees)
{
    rotateLocal(current, 2, angle, degrees);
}
void globalManipulatorState::translateWrtXLocalAxis(const float& distance) { translateLocal(current, 0, distance); }
void globalManipulatorState::translateWrtYLocalAxis(const float& distance) { translateLocal(current, 1, distance); }
void globalManipulatorState::translateWrtZLocalAxis(const float& distance) { translateLocal(current, 2, distance); }

void globalManipulatorState::scaleWrtLocalAxis(const point3f& factors)
{
    if (current.size() < 4)
        return;
    point3f u[3];
    getNormalizedShapeAxes(u[0], u[1], u[2]);
    const point3f o = current[0];
    for (point3f& p : current) {
        const point3f d = p - o;
        point3f q = o;
        // Each offset is split into its parts along the unit axes, and each part is scaled. With
        // coordinate axes and factors (2,1,1), the offset (2,3,0) becomes (4,3,0). The parts add
        // up to the original offset only while the axes are perpendicular, as unit factors then
        // leave points unchanged.
        for (int i = 0; i < 3; ++i)
            q = q + u[i] * (d.dot(u[i]) * factors[i]);
        p = q;
    }
}

void globalManipulatorState::setNewLocalOrigoState(const globalManipulatorState& origo)
{
    if (origo.current.size() < 4)
        return;
    matrix4f refPose = reference.size() >= 4 ? poseOf(reference) : matrix4f(true);
    // This copy must precede the in-place inversion of refPose. Without a current frame it equals
    // the reference, which makes the motion identity.
    const matrix4f curPose = current.size() >= 4 ? poseOf(current) : refPose;
    if (!refPose.invert())
        return;
    // With row vectors the left factor acts first: undo the reference, then apply the current
    // pose. A current frame shifted by (2,0,0) from its reference, rebased on an origin at
    // (5,0,0), ends with its origin at (7,0,0).
    const matrix4f motion = refPose * curPose;
    const matrix4f newRef = poseOf(origo.current);
    // Both sets shrink to exactly four points here; further points are dropped.
    reference = framePoints(newRef);
    current = framePoints(newRef * motion);
}

matrix4f globalManipulatorState::getShapeTransform(point3f& scale) const
{
    matrix4f pose = getCurrentMatrix();
    // Lengths must be read before the rows are overwritten with unit axes below.
    pose.getScale(scale.x, scale.y, scale.z);
    point3f u[3];
    getNormalizedShapeAxes(u[0], u[1], u[2]);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            pose(row, c) = u[row][c];
    return pose;
}

point3f globalManipulatorState::getReferenceCenter() const
{
    return reference.empty() ? point3f(0, 0, 0) : reference.front();
}

void globalManipulatorState::getShapeAxes(point3f& x, point3f& y, point3f& z) const
{
    const matrix4f pose = getCurrentMatrix();
    x = pose.getAxis(0);
    y = pose.getAxis(1);
    z = pose.getAxis(2);
}

void globalManipulatorState::getNormalizedShapeAxes(point3f& x, point3f& y, point3f& z) const
{
    getShapeAxes(x, y, z);
    x = unitOr(x, {1, 0, 0});
    y = unitOr(y, {0, 1, 0});
    z = unitOr(z, {0, 0, 1});
}

bool globalManipulatorState::getCurrentEulerTransform(const eulerAnglesConfig_t& config, float& a0, float& a1,
                                                      float& a2, float& tx, float& ty, float& tz, bool degrees,
                                                      bool relative) const
{
    if (current.size() < 4)
        return false;
    matrix4f pose = getCurrentMatrix();
    if (relative) {
        matrix4f ref = poseOf(reference);
        // A reference with a collapsed axis cannot be inverted, so it fails like a missing one.
        // The output arguments are written only on success.
        if (reference.size() < 4 || !ref.invert())
            return false;
        // The motion in the reference frame's own axes: current = motion * reference.
        pose = pose * ref;
    }
    // Unit axes, then the column-vector form c = r^T.
    double c[3][3];
    for (int row = 0; row < 3; ++row) {
        const point3f u = unitOr(pose.getAxis(row), point3f(row == 0, row == 1, row == 2));
        for (int k = 0; k < 3; ++k)
            c[k][row] = u[k];
    }
    // Rotation order i first, then j, then k: c = Ck Cj Ci.
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // Values beyond the enumeration are clamped to the last order, EULER_ZYX.
    const int* o = orders[std::min<std::uint32_t>(config, 5)];
    const int i = o[0], j = o[1], k = o[2];
    // For XYZ, (1 - 0 + 3) % 3 = 1 gives +1; for XZY, (2 - 0 + 3) % 3 = 2 gives -1. The sign lets
    // one set of formulas serve all six orders.
    const double s = ((j - i + 3) % 3 == 1) ? 1.0 : -1.0; // cyclic order or not
    // Rounding can push the entry slightly past 1, where asin would return NaN, hence the clamp.
    const double sb = std::clamp(-s * c[k][i], -1.0, 1.0);
    double alpha, beta = std::asin(sb), gamma;
    if (std::fabs(sb) < 1.0 - 1e-9) {
        alpha = std::atan2(s * c[k][j], c[k][k]);
        gamma = std::atan2(s * c[j][i], c[i][i]);
    } else { // gimbal lock: the first and last rotations share an axis
        // Here only a combination of the two angles is determined, so the last is fixed at 0 and
        // the first carries the whole turn.
        gamma = 0.0;
        alpha = std::atan2(-s * c[j][k], c[j][j]);
    }
    const double toUnit = degrees ? 180.0 / pi : 1.0;
    // Angles come out in order of application, not by axis name: for EULER_ZYX, a0 is the angle
    // about z.
    a0 = float(alpha * toUnit);
    a1 = float(beta * toUnit);
    a2 = float(gamma * toUnit);
    // In relative mode this is measured in reference axis lengths: with a reference origin (1,0,0)
    // and X axis (2,0,0), a current origin (5,0,0) gives tx = 2.
    const point3f t = pose.getTranslation();
    tx = t.x;
    ty = t.y;
    tz = t.z;
    return true;
}

} // namespace NUX::MESH::EDITING::MANIPULATOR
