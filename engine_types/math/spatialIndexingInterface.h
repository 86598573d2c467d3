// spatialIndexingInterface: the one query interface of the engine's spatial
// indexes over the elements (faces or vertices) of a mesh. An index is a tree
// of boxes; its leaves, numbered 0 .. getNumLeaves()-1, each hold a run of
// element indices. "Leaves" queries give the leaves whose box may meet the
// query shape (a conservative superset), "Elements" queries the elements that
// do meet it, each exactly once, in no fixed order unless stated.
//
// Query shapes:
//   ray             origin + t * direction, t >= 0 (direction need not be
//                   unit; t is in its units); elements come back nearest first
//                   with their parameter t
//   ray + thickness the points within `thickness` of that half-line
//   Box2D           a rectangle min..max of the x-y plane: the elements whose
//                   projection along z meets it
//   Rect, Circle    a rectangle or circle in a projected frame: points are
//                   mapped by (p, 1) * projection and divided by w (a
//                   view-projection-viewport matrix gives pixels); elements
//                   with a corner at w <= 0 (behind the eye) are left out
//   sphere, box, plane (elements the plane cuts or touches within tolerance)
// Every out vector is cleared first. Deleted elements never come back.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"

#include <cstdint>
#include <vector>

namespace NUX::MATH::SPATIAL {

template <typename T> class spatialIndexingInterface {
  public:
    using index = std::uint32_t;

    spatialIndexingInterface() = default;
    spatialIndexingInterface(const spatialIndexingInterface&) = default;
    // Nothing to copy: the interface has no state.
    spatialIndexingInterface& operator=(const spatialIndexingInterface&) { return *this; }
    virtual ~spatialIndexingInterface() = default;

    // The element nearest to p, the point of it nearest to p and their
    // distance; false when the index holds nothing.
    virtual bool getClosestPoint(const point3<T>& p, point3<T>& closest, index& element,
                                 T& distance) const = 0;
    // Up to n elements nearest to p, nearest first, with their distances.
    virtual void getNClosestPoints(const point3<T>& p, index n, std::vector<index>& elements,
                                   std::vector<T>& distances) const = 0;

    virtual void getLeavesIntersectedFromRay(const point3<T>& origin, const point3<T>& direction,
                                             std::vector<index>& leaves) const = 0;
    virtual void getElementsIntersectedFromRay(const point3<T>& origin, const point3<T>& direction,
                                               std::vector<index>& elements, std::vector<T>& t) const = 0;
    virtual void getLeavesIntersectedFromRayWithTickness(const point3<T>& origin, const point3<T>& direction,
                                                         T thickness, std::vector<index>& leaves) const = 0;
    // t is the parameter of the point of the ray nearest to each element.
    virtual void getElementsIntersectedFromRayWithTickness(const point3<T>& origin,
                                                           const point3<T>& direction, T thickness,
                                                           std::vector<index>& elements,
                                                           std::vector<T>& t) const = 0;
    virtual void getLeavesInBox2D(const point2<T>& min, const point2<T>& max,
                                  std::vector<index>& leaves) const = 0;
    virtual void getLeavesInRect(const matrix4<T>& projection, const point2<T>& min, const point2<T>& max,
                                 std::vector<index>& leaves) const = 0;
    virtual void getElementsInBox2D(const point2<T>& min, const point2<T>& max,
                                    std::vector<index>& elements) const = 0;
    virtual void getElementsInRect(const matrix4<T>& projection, const point2<T>& min, const point2<T>& max,
                                   std::vector<index>& elements) const = 0;
    virtual void getLeavesInCircle(const matrix4<T>& projection, const point2<T>& centre, T radius,
                                   std::vector<index>& leaves) const = 0;
    virtual void getElementsInCircle(const matrix4<T>& projection, const point2<T>& centre, T radius,
                                     std::vector<index>& elements) const = 0;
    virtual void getLeavesInSphere(const point3<T>& centre, T radius, std::vector<index>& leaves) const = 0;
    virtual void getLeavesInSphere(const sphere3<T>& sphere, std::vector<index>& leaves) const = 0;
    virtual void getElementsInSphere(const point3<T>& centre, T radius,
                                     std::vector<index>& elements) const = 0;
    virtual void getElementsInSphere(const sphere3<T>& sphere, std::vector<index>& elements) const = 0;
    virtual void getLeavesIntersectedFromPlane(const plane3<T>& plane, T tolerance,
                                               std::vector<index>& leaves) const = 0;
    virtual void getElementsIntersectedFromPlane(const plane3<T>& plane, T tolerance,
                                                 std::vector<index>& elements) const = 0;
    virtual void getLeavesInBox(const axisAlignedBox3<T>& box, std::vector<index>& leaves) const = 0;
    virtual void getElementsInBox(const axisAlignedBox3<T>& box, std::vector<index>& elements) const = 0;

    virtual index getNumLeavesIntersectedFromRay(const point3<T>& origin,
                                                 const point3<T>& direction) const = 0;
    virtual index getNumLeavesIntersectedFromRayWithTickness(const point3<T>& origin,
                                                             const point3<T>& direction,
                                                             T thickness) const = 0;
    virtual index getNumLeavesInBox2D(const point2<T>& min, const point2<T>& max) const = 0;
    virtual index getNumLeavesInRect(const matrix4<T>& projection, const point2<T>& min,
                                     const point2<T>& max) const = 0;
    virtual index getNumLeavesInCircle(const matrix4<T>& projection, const point2<T>& centre,
                                       T radius) const = 0;
    virtual index getNumLeavesInSphere(const point3<T>& centre, T radius) const = 0;
    virtual index getNumLeavesInSphere(const sphere3<T>& sphere) const = 0;
    virtual index getNumLeavesInBox(const axisAlignedBox3<T>& box) const = 0;
    virtual index getNumElementsIntersectedFromRay(const point3<T>& origin,
                                                   const point3<T>& direction) const = 0;
    virtual index getNumElementsIntersectedFromRayWithTickness(const point3<T>& origin,
                                                               const point3<T>& direction,
                                                               T thickness) const = 0;
    virtual index getNumElementsInBox2D(const point2<T>& min, const point2<T>& max) const = 0;
    virtual index getNumElementsInRect(const matrix4<T>& projection, const point2<T>& min,
                                       const point2<T>& max) const = 0;
    virtual index getNumElementsInCircle(const matrix4<T>& projection, const point2<T>& centre,
                                         T radius) const = 0;
    virtual index getNumElementsInSphere(const point3<T>& centre, T radius) const = 0;
    virtual index getNumElementsInSphere(const sphere3<T>& sphere) const = 0;
    virtual index getNumElementsInBox(const axisAlignedBox3<T>& box) const = 0;

    // Every leaf (0 .. getNumLeaves()-1).
    virtual void getLeaves(std::vector<index>& leaves) const = 0;
    virtual index getNumLeaves() const = 0;
    // Elements the index was built over.
    virtual index getNumElements() const = 0;
    // Elements of one leaf (0 for a leaf out of range).
    virtual index getNumLeafElements(index leaf) const = 0;
    // Element i of a leaf; 0xFFFFFFFF out of range.
    virtual index getLeafElement(index leaf, index i) const = 0;
    virtual void getLeafElements(index leaf, std::vector<index>& elements) const = 0;
    // A leaf's box (a null box out of range).
    virtual axisAlignedBox3<T> getLeafBBox(index leaf) const = 0;
};

} // namespace NUX::MATH::SPATIAL
