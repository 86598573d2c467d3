// Bounding volumes of the engine over int, float or double: the abstract
// boundingVolume and its kinds axisAlignedBox3, orientedBox3 and sphere3.
// Value types: copies keep their own dynamic type and take the other's data.
#pragma once

#include "engine_types/math/point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace NUX::MATH {

enum class boundingVolumeType : std::int32_t { axisAlignedBox = 0, orientedBox = 1, sphere = 2 };

// Each derived constructor hands its own tag to the protected constructor, so getVolumeType needs
// no virtual call. Copying is protected too, so code holding only a base reference cannot slice a
// volume by assignment.
template <typename T>
class boundingVolume {
public:
    virtual ~boundingVolume() = default;

    virtual point3<T> getCenter() const = 0;
    // Radius of a sphere around the centre that holds the volume.
    virtual T getRadius() const = 0;
    virtual bool contains(const point3<T>& p) const = 0;
    // Empties the volume (a null volume contains nothing).
    virtual void setNull() = 0;
    virtual bool isNull() const = 0;

    boundingVolumeType getVolumeType() const { return m_volumeType; }

protected:
    boundingVolume() = default;
    explicit boundingVolume(boundingVolumeType t) : m_volumeType(t) {}
    boundingVolume(const boundingVolume&) = default;
    boundingVolume& operator=(const boundingVolume&) = default;

    boundingVolumeType m_volumeType;
};

template <typename T>
class sphere3;

// Box with sides along the axes, from pMin to pMax. The default box is null
// (pMin above pMax) until a point is added.
template <typename T>
class axisAlignedBox3 : public boundingVolume<T> {
public:
    point3<T> pMin, pMax;

    axisAlignedBox3() : boundingVolume<T>(boundingVolumeType::axisAlignedBox) { setNull(); }
    // Corners are taken as given, not sorted: lo above hi on any axis makes a null box.
    axisAlignedBox3(const point3<T>& lo, const point3<T>& hi)
        : boundingVolume<T>(boundingVolumeType::axisAlignedBox), pMin(lo), pMax(hi)
    {
    }
    axisAlignedBox3(const axisAlignedBox3&) = default;
    axisAlignedBox3& operator=(const axisAlignedBox3&) = default;

    void setNull() override
    {
        // Opposite extremes let add work without a special first case: for x = 5, min(max, 5) and
        // max(lowest, 5) both give 5. lowest is needed because min() of a floating type is a tiny
        // positive value.
        pMin = point3<T>(std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max());
        pMax = point3<T>(std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(),
                         std::numeric_limits<T>::lowest());
    }
    // One inverted axis is enough. Equal corners are a valid box holding one point.
    bool isNull() const override { return pMin.x > pMax.x || pMin.y > pMax.y || pMin.z > pMax.z; }
    point3<T> getCenter() const override { return (pMin + pMax) / T(2); }
    T getRadius() const override { return isNull() ? T(0) : T(diag() / 2); }
    bool contains(const point3<T>& p) const override
    {
        // Faces count as inside. An inverted axis fails its pair of tests for every p, so a null
        // box needs no check here.
        return p.x >= pMin.x && p.x <= pMax.x && p.y >= pMin.y && p.y <= pMax.y && p.z >= pMin.z && p.z <= pMax.z;
    }
    bool contains(const axisAlignedBox3& b) const { return !b.isNull() && contains(b.pMin) && contains(b.pMax); }
    bool intersects(const axisAlignedBox3& b) const
    {
        // Ranges must overlap on all three axes; touching counts, so 0..1 and 1..2 meet.
        return pMin.x <= b.pMax.x && b.pMin.x <= pMax.x && pMin.y <= b.pMax.y && b.pMin.y <= pMax.y &&
               pMin.z <= b.pMax.z && b.pMin.z <= pMax.z;
    }

    void add(const point3<T>& p)
    {
        pMin = point3<T>(std::min(pMin.x, p.x), std::min(pMin.y, p.y), std::min(pMin.z, p.z));
        pMax = point3<T>(std::max(pMax.x, p.x), std::max(pMax.y, p.y), std::max(pMax.z, p.z));
    }
    void add(const axisAlignedBox3& b)
    {
        // Without this, the corners of a default null box would stretch this one to the limits of
        // T.
        if (b.isNull()) return;
        add(b.pMin);
        add(b.pMax);
    }
    void add(const sphere3<T>& s);

    T dimX() const { return pMax.x - pMin.x; }
    T dimY() const { return pMax.y - pMin.y; }
    T dimZ() const { return pMax.z - pMin.z; }
    T diag() const { return (pMax - pMin).length(); }
    // Squared distance from p to the box (0 inside).
    T distanceSquared(const point3<T>& p) const
    {
        T d = 0;
        for (int i = 0; i < 3; ++i) {
            // The gap to the nearer face on this axis, 0 between the faces. For a box 0..1 on each
            // axis, p = (3, 0, 5) gives gaps 2, 0, 4 and a sum of 20.
            const T v = p[i] < pMin[i] ? pMin[i] - p[i] : (p[i] > pMax[i] ? p[i] - pMax[i] : T(0));
            d += v * v;
        }
        return d;
    }
};

// Box with its own axes: centre, half extents along each axis, the axes.
template <typename T>
class orientedBox3 : public boundingVolume<T> {
public:
    point3<T> center, extents;
    point3<T> axes[3];

    orientedBox3() : boundingVolume<T>(boundingVolumeType::orientedBox) { setNull(); }
    orientedBox3(const orientedBox3&) = default;
    orientedBox3& operator=(const orientedBox3&) = default;

    void setNull() override
    {
        center = point3<T>(0, 0, 0);
        // Negative half extents mark null; zero stays valid, as a flat box.
        extents = point3<T>(-1, -1, -1);
        axes[0] = point3<T>(1, 0, 0);
        axes[1] = point3<T>(0, 1, 0);
        axes[2] = point3<T>(0, 0, 1);
    }
    bool isNull() const override { return extents.x < 0 || extents.y < 0 || extents.z < 0; }
    point3<T> getCenter() const override { return center; }
    // Distance from the centre to a corner, given unit axes at right angles: extents 1, 2, 2 give
    // 3.
    T getRadius() const override { return isNull() ? T(0) : extents.length(); }
    bool contains(const point3<T>& p) const override
    {
        if (isNull()) return false;
        const point3<T> d = p - center;
        // Projects the offset onto each axis and compares it with that half extent. The axes must
        // have unit length, or the projections come out scaled.
        for (int i = 0; i < 3; ++i)
            if (std::abs(double(d.dot(axes[i]))) > double(extents[i])) return false;
        return true;
    }
};

// Ball given by centre and radius. A negative radius means null, so radius 0 is still a sphere of
// one point.
template <typename T>
class sphere3 : public boundingVolume<T> {
public:
    point3<T> center;
    T radius;

    sphere3() : boundingVolume<T>(boundingVolumeType::sphere), center(0, 0, 0), radius(-1) {}
    sphere3(const point3<T>& c, T r) : boundingVolume<T>(boundingVolumeType::sphere), center(c), radius(r) {}
    sphere3(const sphere3&) = default;
    sphere3& operator=(const sphere3&) = default;

    void setNull() override
    {
        center = point3<T>(0, 0, 0);
        radius = T(-1);
    }
    bool isNull() const override { return radius < T(0); }
    point3<T> getCenter() const override { return center; }
    T getRadius() const override { return radius; }
    bool contains(const point3<T>& p) const override
    {
        // The null test is needed: squaring the null radius -1 gives 1, which would accept points
        // up to 1 from the centre.
        return !isNull() && (p - center).lengthSquared() <= radius * radius;
    }
    bool intersects(const sphere3& o) const
    {
        // Comparing squares avoids a root. Radii 1 and 2 with centres 3 apart touch, 9 <= 9, and
        // count as intersecting.
        const T r = radius + o.radius;
        return !isNull() && !o.isNull() && (o.center - center).lengthSquared() <= r * r;
    }
};

template <typename T>
void axisAlignedBox3<T>::add(const sphere3<T>& s)
{
    // A null radius of -1 would otherwise add a cube of side 2 around the centre.
    if (s.isNull()) return;
    const point3<T> r(s.radius, s.radius, s.radius);
    add(s.center - r);
    add(s.center + r);
}

} // namespace NUX::MATH
