// Closest-point transform of a mesh on a voxel grid: for every voxel whose
// centre lies within a distance of the mesh, the closest surface point and
// its face (intersectionComputation), collected in an intersectionDescriptor.
#pragma once

#include "engine_types/mesh/algo/volumeDescriptor.h"
#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::MESH::ALGO::MEASUREMENT {

class intersectionDescriptor {
public:
    intersectionDescriptor() = default;
    intersectionDescriptor(const intersectionDescriptor&) = default;
    intersectionDescriptor& operator=(const intersectionDescriptor&) = default;

    // Empties the three vectors and releases their storage.
    void clear()
    {
        std::vector<ulong32>().swap(voxels);
        std::vector<point3f>().swap(closestPoints);
        std::vector<int>().swap(closestFaces);
    }

    std::vector<ulong32> voxels;        // linear voxel index, (j + k ny) nx + i, increasing
    std::vector<point3f> closestPoints; // per listed voxel: closest point on the mesh
    std::vector<int> closestFaces;      // per listed voxel: the mesh face of that point
};

namespace VOXEL {

class intersectionComputation {
public:
    intersectionComputation() = default;
    intersectionComputation(const intersectionComputation&) = default;
    intersectionComputation& operator=(const intersectionComputation&) = default;
    virtual ~intersectionComputation() = default;

    void computeClosestPointTransform(const EDITING::editMeshNode& mesh, const REMESHING::volumeDescriptor& volume,
                                      float distance, intersectionDescriptor& out) const
    {
        convertToCPT(mesh, volume, distance, out, out.closestPoints, out.closestFaces);
    }

protected:
    // Lists in `out` the voxels whose centre is within `distance` of a live
    // face of `mesh`, with their closest points and faces in `points` and
    // `faces`. Everything is emptied first; nothing is listed for a mesh
    // without faces, a grid without voxels or of 2^32 voxels or more, or a
    // negative distance. False in those cases.
    bool convertToCPT(const EDITING::editMeshNode& mesh, const REMESHING::volumeDescriptor& volume, float distance,
                      intersectionDescriptor& out, std::vector<point3f>& points, std::vector<int>& faces) const;
};

} // namespace VOXEL
} // namespace NUX::MESH::ALGO::MEASUREMENT
