// globalManipulatorState: the pose of one object under the move, rotate and
// scale manipulator, kept as a reference and a current set of points.
//
// XML form: an element of the given name holding, in order, one "R" element
// per reference point and one "C" element per current point, each with the
// attributes "X", "Y", "Z". Reading is all or nothing: on false the state
// keeps its points.
#pragma once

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

    bool saveToXML(IO::XML::xmlNode* parent, const wstring& name) const;
    bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    bool openFromXML(IO::XML::xmlElement& element);

    bool operator!=(const globalManipulatorState& o) const { return reference != o.reference || current != o.current; }

    std::vector<MATH::point3<float>> reference;
    std::vector<MATH::point3<float>> current;
};

} // namespace NUX::MESH::EDITING::MANIPULATOR
