// Mesio-distal width measures of the sixteen teeth of one arch: per tooth
// position a polyline that, when complete, has exactly two control points on
// the tooth's contact points. The case document keeps one record per jaw in
// every model set ("MeasurementTeeth" inside the jaw's mesh element).
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlElement;
class xmlNode;
} // namespace NUX::IO::XML

// A measure polyline: control points with the mesh they lie on. XML form: the
// element holds one "Point" child per control point with "X", "Y", "Z",
// "MeshIndex" and "Flags". Also the form of the arch measure line.
class measurePolyline {
public:
    struct controlPoint {
        NUX::MATH::point3<float> position{0.0f, 0.0f, 0.0f};
        std::int32_t meshIndex = -1;
        std::uint32_t flags = 0;
        bool operator==(const controlPoint&) const = default;
    };

    void clear() { points.clear(); }
    std::size_t size() const { return points.size(); }
    void transform(const NUX::MATH::matrix4<float>& matrix);
    // Writes an element named `name` under parent; true when written.
    bool saveToXML(NUX::IO::XML::xmlNode* parent, const std::string& name) const;
    // Reads the points of the element; a malformed point ends the read with
    // false and leaves the polyline empty.
    bool openFromXML(const NUX::IO::XML::xmlElement& element);
    bool operator==(const measurePolyline&) const = default;

    std::vector<controlPoint> points;
};

class measurementTeethData {
public:
    static constexpr int teethCount = 16;

    measurementTeethData() = default;
    measurementTeethData(const measurementTeethData&) = default;
    measurementTeethData& operator=(const measurementTeethData&) = default;
    virtual ~measurementTeethData() = default;

    // Writes nothing when no tooth is measured; otherwise an element `name`
    // under parent with sixteen "ToothMs" children (position = index), each
    // holding its polyline as "MesioDistal". Always true.
    virtual bool saveToXML(NUX::IO::XML::xmlNode* parent, const std::string& name) const;
    // Clears, reads the earlier form ("M0".."M15") and then the current form
    // ("MesioDistal" under the k-th child, first sixteen children). Always true.
    virtual bool openFromXML(const NUX::IO::XML::xmlElement& element);

    // Positions with exactly two control points, ascending; returns their count.
    std::uint64_t listMeasuredTeeth(std::vector<int>& teeth) const;
    bool hasMeasure() const;
    void clear();
    void transform(const NUX::MATH::matrix4<float>& matrix);
    bool operator==(const measurementTeethData&) const = default;

    measurePolyline teeth[teethCount];
};
