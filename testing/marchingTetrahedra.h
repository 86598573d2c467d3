// Surface extraction from a sampled implicit function (negative inside) on a
// regular grid, cube by cube split into six tetrahedra along the main diagonal.
//
// The result is the exact zero set of the piecewise-linear interpolant of the
// samples, so it is closed, 2-manifold and free of self-intersections
// whenever the function is positive on the grid's outer layer. Faces are
// oriented with their normals towards positive values.
#pragma once

#include "testing/fixtureMesh.h"

#include <functional>

namespace NUX::fixtures {

struct sampleGrid {
    vec3 origin;
    double step = 1;
    int nx = 0, ny = 0, nz = 0; // sample counts per axis

    vec3 point(int i, int j, int k) const { return origin + vec3(i, j, k) * step; }
};

// Fills values[j * nx + i] for the samples of layer k (z = origin.z + k * step).
using layerSampler = std::function<void(int k, float* values)>;

// Samples closer to zero than 2% of the step are pushed to +2% of the step,
// which keeps every vertex away from the grid corners (no slivers collapse
// to zero area). Labels are left empty.
fixtureMesh marchingTetrahedra(const sampleGrid& grid, const layerSampler& sampler);

} // namespace NUX::fixtures
