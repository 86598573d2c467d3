// Mesio-distal width measures of the sixteen teeth of one arch: per tooth
// position a polyline that, when complete, has exactly two control points on
// the tooth's contact points. The case document keeps one record per jaw in
// every model set ("MeasurementTeeth" inside the jaw's mesh element). Each
// polyline is written in the engine's polyline form.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/polylineDescriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlElement;
class xmlNode;
} // namespace NUX::IO::XML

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
    bool operator==(const measurementTeethData& other) const;

    NUX::MESH::EDITING::MODIFIER::polylineDescriptor teeth[teethCount];
};
