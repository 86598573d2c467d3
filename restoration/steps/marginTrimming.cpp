/*
 * Turns the margin's points into a closed path along the die's edges, marks the faces it encloses
 * and copies them into a mesh of their own. Any of these stages can refuse with a message, and the
 * result is handed out after the last.
 */
#include "restoration/steps/marginTrimming.h"

#include "framework_types/cad/surfaceRegions.h"

#include <algorithm>
#include <cstdio>

namespace NUX::CADENGINE {

bool trimming(const MESH::EDITING::MODIFIER::polylineDescriptor& margin, MESH::EDITING::editMeshNode& die,
              MESH::EDITING::editMeshNode& crownBottom, bool closed)
{
    if (margin.controlPoints.size() < 3 || die.fn() == 0) {
        std::printf("trimming: %zu margin points on a die of %u faces: nothing to cut\n", margin.controlPoints.size(),
                    unsigned(die.fn()));
        return false;
    }
    MESH::editMesh& mesh = *die.getEditMesh();
    // The path search and the region below both walk from face to face and along edges, which
    // needs this adjacency.
    mesh.computeEVEF();
    std::vector<MESH::point3f> points;
    points.reserve(margin.controlPoints.size());
    for (const auto& cp : margin.controlPoints)
        points.push_back(cp.position);
    const REGIONS::vertexLocator locator(mesh);
    const std::vector<ulong32> loop = REGIONS::edgeLoopThrough(mesh, locator, points, closed);
    // Fewer than three entries cannot go round a face.
    if (loop.size() < 3) {
        std::puts("trimming: the margin line does not make a loop on the die");
        return false;
    }
    const std::vector<std::uint8_t> inside = REGIONS::enclosedRegion(mesh, loop);
    if (std::none_of(inside.begin(), inside.end(), [](std::uint8_t v) { return v != 0; })) {
        std::puts("trimming: the margin line does not separate the die");
        return false;
    }
    // Built in a local node, so crownBottom is replaced in one go by a finished mesh with normals.
    MESH::EDITING::editMeshNode cut;
    REGIONS::extractFaces(mesh, inside, *cut.getEditMesh());
    cut.getEditMesh()->computeNormals(true);
    crownBottom = cut;
    return true;
}

} // namespace NUX::CADENGINE
