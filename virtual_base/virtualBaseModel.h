// The polygon of a base outline sketch, which also writes itself extruded as
// OBJ text, and the open prism of an outline polygon as point and face lists.
#pragma once

#include "virtual_base/cadRep.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace NUX::ORTHOENGINE {

using prismFaces = std::vector<std::vector<std::uint32_t>>;

class virtualBaseModel : public cadPolygon {
public:
    // One extrusion vector per polygon vertex, and the number of rings between
    // the polygon and its extruded copy. The sketch builders leave them empty.
    std::vector<NUX::MATH::point3<float>> extrusion;
    std::uint32_t extrusionSteps = 0;

    explicit virtualBaseModel(cadRep* r = nullptr) : cadPolygon(r) {}

    using cadPolygon::saveObj;
    // The own extrusion, no y shift.
    virtual bool saveExtrudedObj(const std::string& path) const;
    virtual void extrudedObjText(std::string& out, const std::vector<NUX::MATH::point3<float>>& vectors,
                                 std::uint32_t steps, float yShift) const;
    // Replaces the file whole; false (the file as it was) when it cannot be written.
    virtual bool saveExtrudedObj(const std::string& path, const std::vector<NUX::MATH::point3<float>>& vectors,
                                 std::uint32_t steps, float yShift) const;

    // OBJ text: the polygon ring, then for each of `steps` rings its vertices
    // (vectors / steps further each) and the quads joining it to the ring
    // before, then the bottom face. Nothing when the vector count differs from
    // the vertex count. Indices 1-based; every y has yShift added.
    void writeExtrudedObj(std::ostringstream& out, const std::vector<NUX::MATH::point3<float>>& vectors,
                          std::uint32_t steps, float yShift) const;
};

// The open prism of `polygon`: points = the polygon ring then the ring moved
// by vectors[k]; faces gets (appended) one quad per edge, then the n-gon over
// the first ring in reverse order. Nothing changes when vectors.size() differs
// from the polygon's vertex count.
void extrudeOutline(const cadPolygon& polygon, std::vector<NUX::MATH::point3<float>>& points, prismFaces& faces,
                    const std::vector<NUX::MATH::point3<float>>& vectors, float yShift);

} // namespace NUX::ORTHOENGINE
