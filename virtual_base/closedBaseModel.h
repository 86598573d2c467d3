// The printable model of one jaw: the scanned arch and its joined base as one
// closed triangle mesh. The arch is open along its gingiva border and the
// joined base along its rim; the gap between the two loops (the floor of the
// model under the gingiva, the tongue space included) is covered by a strip
// triangulated in the base plane's projection, so its triangles never overlap
// one another seen along the base's axis.
#pragma once

#include <string>

namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::ORTHOENGINE {

// `arch` and `base` in the same (world) coordinates, the base's axis along z;
// each must have exactly one open border, the arch's inside the base's rim
// seen along z. `out` gets the triangles of the arch, of the strip and of the
// base, oriented like the arch. False (out cleared, `why` says what) when a
// mesh has no single border or the strip cannot be triangulated.
bool buildClosedArchWithBase(const MESH::EDITING::editMeshNode& arch, const MESH::EDITING::editMeshNode& base,
                             MESH::EDITING::editMeshNode& out, std::string* why = nullptr);

} // namespace NUX::ORTHOENGINE
