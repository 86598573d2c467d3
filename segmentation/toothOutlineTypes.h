// The outline records the segmentation record holds: a polyline of control
// points on the arch mesh, the network of merged outlines edited on the
// accept page (polylines joined by junction edges) and one closed tooth
// cycle of that network. They carry what the record stores, copies,
// transforms and writes; the interactive editing lives with the pages.
//
// XML forms (ours, versionless, read leniently):
//   polyline  <name>  children "CP": "Mesh", "X", "Y", "Z", "A", "B", "Flags"
//   network   children "Polyline" (polyline form) and "Edge" ("V0".."V3"
//             with one child "Polyline")
//   cycle     <name>  children "P" and "E", each with "value": the indices
//             of the network's polylines and edges that close the cycle
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::SEGMENTATION {

struct outlineControlPoint {
    std::uint64_t meshIndex = 0;
    MATH::point3<float> position{0.0f, 0.0f, 0.0f};
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    int flags = 0;
    bool operator==(const outlineControlPoint&) const = default;
};

class outlinePolyline {
public:
    outlinePolyline() = default;
    outlinePolyline(const outlinePolyline&) = default;
    outlinePolyline& operator=(const outlinePolyline&) = default;
    virtual ~outlinePolyline() = default;

    void clear() { controlPoints.clear(); }
    std::size_t size() const { return controlPoints.size(); }
    void addControlPoint(const MATH::point3<float>& p) { controlPoints.push_back({0, p, 0, 0, 0}); }
    // Every control point as a point (row-vector convention of matrix4).
    void transform(const MATH::matrix4<float>& m);

    // Adds the element name under parent; false when parent is null.
    bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    // Replaces the control points by the element's "CP" children; a child
    // with a missing coordinate is skipped. Always true.
    bool openFromXML(const IO::XML::xmlElement& element);

    bool operator==(const outlinePolyline& o) const { return controlPoints == o.controlPoints; }
    bool operator!=(const outlinePolyline& o) const { return !(*this == o); }

    std::vector<outlineControlPoint> controlPoints;
};

// Junction between network polylines: four indices and the joining curve.
struct outlineJunction {
    std::uint32_t values[4] = {0, 0, 0, 0};
    outlinePolyline polyline;
    bool operator==(const outlineJunction& o) const
    {
        return std::equal(values, values + 4, o.values) && polyline == o.polyline;
    }
};

class outlineNetwork {
public:
    outlineNetwork() = default;
    outlineNetwork(const outlineNetwork&) = default;
    outlineNetwork& operator=(const outlineNetwork&) = default;
    virtual ~outlineNetwork() = default;

    void clear()
    {
        polylines.clear();
        edges.clear();
    }
    bool addPolyline(const outlinePolyline& p)
    {
        polylines.push_back(p);
        return true;
    }
    void addEdge(const outlineJunction& e) { edges.push_back(e); }
    // Writes the polylines and edges as children of parent (the caller's
    // element); false when parent is null.
    bool saveToXML(IO::XML::xmlNode* parent) const;
    // Replaces the content by the element's children. Always true.
    bool openFromXML(const IO::XML::xmlElement& element);

    bool operator==(const outlineNetwork& o) const { return polylines == o.polylines && edges == o.edges; }

    std::vector<outlinePolyline> polylines;
    std::vector<outlineJunction> edges;
};

struct outlineCycle {
    std::vector<std::uint32_t> polylines;
    std::vector<std::uint32_t> edges;

    bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    bool openFromXML(const IO::XML::xmlElement& element);
    bool operator==(const outlineCycle&) const = default;
};

} // namespace NUX::SEGMENTATION
