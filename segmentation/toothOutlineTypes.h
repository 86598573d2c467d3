// The outline records the segmentation record holds beside the engine's
// polylines: the network of merged outlines edited on the accept page
// (polylines joined by junction edges) and one closed tooth cycle of that
// network. They carry what the record stores, copies,
// transforms and writes; the interactive editing lives with the pages.
//
// XML forms (ours, versionless, read leniently):
//   network   children "Polyline" (the engine's polyline form) and "Edge" ("V0".."V3"
//             with one child "Polyline")
//   cycle     <name>  children "P" and "E", each with "value": the indices
//             of the network's polylines and edges that close the cycle
#pragma once

#include "engine_types/mesh/polylineDescriptor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::SEGMENTATION {

using outlinePolyline = MESH::EDITING::MODIFIER::polylineDescriptor;

// Junction between network polylines: four indices and the joining curve.
struct outlineJunction {
    std::uint32_t values[4] = {0, 0, 0, 0};
    outlinePolyline polyline;
    bool operator==(const outlineJunction& o) const
    {
        return std::equal(values, values + 4, o.values) && !(polyline != o.polyline);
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

    bool operator==(const outlineNetwork& o) const
    {
        return std::equal(polylines.begin(), polylines.end(), o.polylines.begin(), o.polylines.end(),
                          [](const outlinePolyline& a, const outlinePolyline& b) { return !(a != b); }) &&
               edges == o.edges;
    }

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
