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

#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::MESH::EDITING::MANIPULATOR {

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

    bool saveToXML(IO::XML::xmlNode* parent, const wstring& name) const;
    bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    bool openFromXML(IO::XML::xmlElement& element);

    bool operator!=(const globalManipulatorState& o) const { return reference != o.reference || current != o.current; }

    std::vector<MATH::point3<float>> reference;
    std::vector<MATH::point3<float>> current;
};

} // namespace NUX::MESH::EDITING::MANIPULATOR
