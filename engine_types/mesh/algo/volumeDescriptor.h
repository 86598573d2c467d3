// volumeDescriptor: a regular voxel grid around a mesh, one byte per voxel
// (x fastest, then y, then z), with the conversions between world positions,
// voxel coordinates (voxel centres at integers) and voxel indices.
#pragma once

#include "engine_types/mesh/meshTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::ALGO::REMESHING {

class volumeDescriptor {
public:
    // The voxel vector starts empty; the numbers start at zero.
    volumeDescriptor() = default;
    volumeDescriptor(const volumeDescriptor&) = default;
    volumeDescriptor& operator=(const volumeDescriptor&) = default;

    // Centre of voxel (i, j, k); false (out untouched) outside the grid.
    bool getVoxelCenter(std::uint64_t i, std::uint64_t j, std::uint64_t k, point3f& out) const;
    // Centre of the voxel holding world point p, true; or false with out
    // holding p's voxel coordinates when p lies outside the grid. A negative
    // index (a voxel coordinate below -0.5) is outside.
    bool getVoxelCenter(const point3f& p, point3f& out) const;
    bool isEmpty() const { return voxels.empty(); }
    bool isValid() const { return !voxels.empty() && voxels.size() == nx * ny * nz; }
    // Releases the voxel storage; the grid numbers stay.
    void clear() { std::vector<std::uint8_t>().swap(voxels); }

    double h = 0;     // voxel size
    double scale = 0; // 1 / h: world to voxel units
    double origin[3] = {0, 0, 0}; // world position of the centre of voxel (0, 0, 0)
    std::uint64_t reserved[3] = {0, 0, 0};
    std::uint64_t nx = 0, ny = 0, nz = 0;
    std::vector<std::uint8_t> voxels;

protected:
    const std::uint8_t& getVoxel(std::uint64_t i, std::uint64_t j, std::uint64_t k) const
    {
        return voxels[(j + k * ny) * nx + i];
    }
    bool isVoxelValid(std::uint64_t i, std::uint64_t j, std::uint64_t k) const { return i < nx && j < ny && k < nz; }
    // World to voxel coordinates.
    void cvt(const point3f& p, point3f& out) const;
    // Index of the voxel at voxel coordinates p, not limited to the grid; a
    // negative or non-finite coordinate gives an index no grid holds.
    void clamp(const point3f& p, std::uint64_t& i, std::uint64_t& j, std::uint64_t& k) const;
};

} // namespace NUX::MESH::ALGO::REMESHING
