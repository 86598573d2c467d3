// Geometry of an interproximal reduction between two neighbouring teeth:
// the contact plane and strip placement fitted from the two teeth outlines,
// the faces a reduction removes, the plane moved with the strip, and the
// strip-model choice of the "blade" folder.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "platform/os/osTypes.h"

#include <cstdint>

namespace NUX::ORTHOENGINE {

// The contact between tooth A and tooth B from their outlines placed by
// their matrices: the contact point is the mean of the closest ten percent
// of A's outline points and their closest points on B's outline. False (the
// outputs unchanged) when A's outline has fewer than 10 points or B's none.
bool fitIprPlane(const MESH::EDITING::MODIFIER::polylineDescriptor& outlineA,
                 const MESH::EDITING::MODIFIER::polylineDescriptor& outlineB, const MATH::matrix4<float>& matrixA,
                 const MATH::matrix4<float>& matrixB, MATH::plane3<float>& plane, MATH::matrix4<float>& placement);

// The contact between the crown meshes of tooth A and tooth B placed by their
// matrices: the closest points of the two surfaces above their necks (the
// millimetre over each crown's cut border, where neighbouring necks meet at
// the papilla). Plane and placement are contactPlaneFromPoints' at the
// midpoint of the two points, except that across a gap the plane's normal is
// the common normal from B's point towards A's. False (the outputs
// unchanged) when a crown has no face.
bool fitIprPlaneToCrowns(const MESH::EDITING::editMeshNode& crownA, const MESH::EDITING::editMeshNode& crownB,
                         const MATH::matrix4<float>& matrixA, const MATH::matrix4<float>& matrixB,
                         MATH::plane3<float>& plane, MATH::matrix4<float>& placement);

// plane: normal from B's centre towards A's through the contact point t;
// placement: the rotation that turns the z axis onto the line between the
// centres (the direction nearer to +z, B→A on a tie), then the translation
// to t.
void contactPlaneFromPoints(const MATH::point3<float>& t, const MATH::point3<float>& centreA,
                            const MATH::point3<float>& centreB, MATH::plane3<float>& plane,
                            MATH::matrix4<float>& placement);

// Selects the vertices on or behind the plane (signed distance <= 0) and the
// faces touching them; returns the number of selected faces. With a debug
// folder the selected faces get the colour and the mesh is written as PLY to
// folder + name.
std::uint32_t selectFacesBehindPlane(const MATH::plane3<float>& plane, MESH::EDITING::editMeshNode& mesh, bool flag,
                                     std::uint32_t colour, const wstring& debugFolder, const wstring& debugName);

// The plane through three of its points moved by m (row vectors), normalised.
MATH::plane3<float> transformPlane(const MATH::plane3<float>& plane, const MATH::matrix4<float>& m);

// The strip model named by "bladeType.xml" (element "bladeInterface" with a
// child "bladeType", attribute "value"): type 1 the saw strip, anything else
// the default model. found is false when the file or an element is missing.
bool readBladeType(const wstring& path, std::int32_t& type);

} // namespace NUX::ORTHOENGINE
