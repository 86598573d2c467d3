// Laying a surface flat onto a plane y = height folds the parts of it that
// hang over themselves along +Y onto one another: faces of the plane cover
// each other, a tangle that smoothing within the plane never undoes. Such a
// tangle is cut out as a patch of the plane's faces and the patch's outline
// triangulated afresh in the plane (constrained Delaunay, the patch's own
// vertices inside it kept as points), so the plane is covered once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NUX::MESH {
class editMesh;
}

namespace NUX::ORTHOENGINE {

// The triangles of m with every corner within 1e-4 of the plane y = height
// ("the plane's faces") that cross another face or have no area are
// gathered with up to `rings` rings of the plane's faces round them; each
// connected patch whose outline is, seen along +Y, simple loops bounding the
// patch on the side its faces face (a patch of the plane facing +Y) is
// replaced by the constrained Delaunay triangulation of that outline with
// the patch's inner vertices as points. A patch that is not, or whose new
// edges would double an edge outside it, grows by a ring and is tried again.
// The outline's vertices stay (only their Y is set to the height); inner
// vertices the new faces do not use are deleted; vertices marked in `fixed`
// never lie inside a patch. Returns how many of the plane's faces still
// cross. The edge tables are left to be rebuilt.
std::size_t retriangulateFlatTangles(MESH::editMesh& m, float height, const std::vector<std::uint8_t>& fixed,
                                     int rings = 12);

} // namespace NUX::ORTHOENGINE
