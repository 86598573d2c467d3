#include "engine_types/mesh/algo/volumeDescriptor.h"

#include <limits>

namespace NUX::MESH::ALGO::REMESHING {

namespace {

// Rounds a voxel coordinate to its index. Converting a negative double to
// an unsigned integer is undefined, so such coordinates map to an index past
// every grid instead.
std::uint64_t toIndex(double c)
{
    const double r = c + 0.5;
    if (!(r >= 0) || r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(r);
}

} // namespace

void volumeDescriptor::cvt(const point3f& p, point3f& out) const
{
    out.x = float((double(p.x) - origin[0]) * scale);
    out.y = float((double(p.y) - origin[1]) * scale);
    out.z = float((double(p.z) - origin[2]) * scale);
}

void volumeDescriptor::clamp(const point3f& p, std::uint64_t& i, std::uint64_t& j, std::uint64_t& k) const
{
    i = toIndex(p.x);
    j = toIndex(p.y);
    k = toIndex(p.z);
}

bool volumeDescriptor::getVoxelCenter(std::uint64_t i, std::uint64_t j, std::uint64_t k, point3f& out) const
{
    if (!isVoxelValid(i, j, k)) return false;
    out.x = float(double(i) * h + origin[0]);
    out.y = float(double(j) * h + origin[1]);
    out.z = float(double(k) * h + origin[2]);
    return true;
}

bool volumeDescriptor::getVoxelCenter(const point3f& p, point3f& out) const
{
    cvt(p, out);
    std::uint64_t i, j, k;
    clamp(out, i, j, k);
    return getVoxelCenter(i, j, k, out);
}

} // namespace NUX::MESH::ALGO::REMESHING
