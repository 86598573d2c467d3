// Shape files of the parts placed on teeth (".am"): a native mesh file whose
// selected vertices are the part's base (its contact with the tooth) and
// whose named float channel holds the 4x4 reference matrix of the shape (its
// first 16 floats). A reader moves the mesh by the inverse of that matrix so
// that the shape stands in its own frame: base on the plane y = 0, body
// towards +y.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"

#include <filesystem>
#include <string>

namespace attachmentShapeFile {

// Name of the channel holding the reference matrix of an attachment shape.
inline constexpr char channelTag[] = "7.31.4.0.2.9.12.5.0.44.8.1.3.0.6.27.9.3.5.0.1.2.4.1";
static_assert(sizeof(channelTag) - 1 == 51);

// Procedural shapes: a base grid of nx x nz vertices over [-w/2, w/2] x
// [-d/2, d/2] at y = 0 (selected) and a top grid at the height profile,
// joined by side walls; a closed manifold surface.
enum class profile { box, dome, wedge };
NUX::MESH::EDITING::editMeshNode makeShape(profile kind, float width, float height, float depth, int nx, int nz);

// Writes the mesh, moved by `reference`, with the channel `tag` holding the
// matrix; false when the file cannot be written.
bool writeShapeFile(const NUX::MESH::EDITING::editMeshNode& shape, const NUX::MATH::matrix4<float>& reference,
                    const std::filesystem::path& path, const std::string& tag = channelTag);

} // namespace attachmentShapeFile
