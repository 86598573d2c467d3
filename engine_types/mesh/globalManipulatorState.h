// globalManipulatorState: the pose of one object under the move, rotate and
// scale manipulator, kept as a reference and a current set of points. A
// reset state holds, in both sets, the frame points origin, origin + X,
// origin + Y and origin + Z of the identity pose; transform moves the current
// points, and the current matrix is the pose they describe.
//
// XML form: an element of the given name holding, in order, one "R" element
// per reference point and one "C" element per current point, each with the
// attributes "X", "Y", "Z". Reading is all or nothing: on false the state
// keeps its points.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::MESH::EDITING::MANIPULATOR {

// Order of the three Euler rotations: EULER_XYZ rotates about x first, then
// y, then z (fixed axes).
enum eulerAnglesConfig_t : std::uint32_t { EULER_XYZ = 0, EULER_XZY, EULER_YXZ, EULER_YZX, EULER_ZXY, EULER_ZYX };

class globalManipulatorState {
public:
    globalManipulatorState() = default;
    globalManipulatorState(const globalManipulatorState&) = default;
    globalManipulatorState& operator=(const globalManipulatorState&) = default;
    virtual ~globalManipulatorState() = default;

    // The reference becomes a copy of the current points, or the reverse.
    void makeReference() { reference = current; }
    void resetToReference() { current = reference; }
    // Both sets become the frame points of the identity pose.
    void reset();
    // Moves the current points by m (row vectors, p·m).
    void transform(const MATH::matrix4<float>& m);
    // The pose of the current frame points: rows X, Y, Z axes, then the
    // origin. Identity when the state holds fewer than four current points.
    MATH::matrix4<float> getCurrentMatrix() const;

    // The current points at t (0: a, 1: b) between two states: the frame's
    // origin and axis lengths linearly, its orientation spherically (further
    // points linearly); the reference points linearly. Two states of
    // different point counts give a copy of a (t < 0.5) or b.
    void lerp(const globalManipulatorState& a, const globalManipulatorState& b, float t);
    // Rotations of the current points about the current frame's own axes
    // through its origin, right-handed; the angle in degrees when `degrees`,
    // else in radians.
    void rotateAboutXLocalAxis(const float& angle, bool degrees);
    void rotateAboutYLocalAxis(const float& angle, bool degrees);
    void rotateAboutZLocalAxis(const float& angle, bool degrees);
    // Moves the current points along one unit axis of the current frame.
    void translateWrtXLocalAxis(const float& distance);
    void translateWrtYLocalAxis(const float& distance);
    void translateWrtZLocalAxis(const float& distance);
    // Scales the current points about the frame's origin along its unit
    // axes by the three factors.
    void scaleWrtLocalAxis(const MATH::point3<float>& factors);
    // Rebases the state on the current frame of `origo`: the motion from
    // reference to current is kept, the reference becomes that frame.
    void setNewLocalOrigoState(const globalManipulatorState& origo);
    // The current pose with unit axes (rotation and translation); `scale`
    // receives the lengths of the three axes.
    MATH::matrix4<float> getShapeTransform(MATH::point3<float>& scale) const;
    // The origin of the reference frame (zero without reference points).
    MATH::point3<float> getReferenceCenter() const;
    // The current frame's axes, as they are and of unit length.
    void getShapeAxes(MATH::point3<float>& x, MATH::point3<float>& y, MATH::point3<float>& z) const;
    void getNormalizedShapeAxes(MATH::point3<float>& x, MATH::point3<float>& y, MATH::point3<float>& z) const;
    // Euler angles (in `config` order) and translation of the current pose,
    // or with `relative` of the motion from the reference pose to it in the
    // reference frame's own axes (current = motion * reference); the angles
    // in degrees when `degrees`. False without a full frame.
    bool getCurrentEulerTransform(const eulerAnglesConfig_t& config, float& a0, float& a1, float& a2, float& tx,
                                  float& ty, float& tz, bool degrees, bool relative) const;

    bool saveToXML(IO::XML::xmlNode* parent, const wstring& name) const;
    bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    bool openFromXML(IO::XML::xmlElement& element);

    bool operator!=(const globalManipulatorState& o) const { return reference != o.reference || current != o.current; }

    std::vector<MATH::point3<float>> reference;
    std::vector<MATH::point3<float>> current;
};

} // namespace NUX::MESH::EDITING::MANIPULATOR
