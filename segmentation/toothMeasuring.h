// Tooth measuring and first frame estimates on segmented tooth meshes.
//
// Axes of a tooth with local-origo matrix M (a rotation, row-vector
// convention p·M) in jaw j: A = (0,1,0) for the upper jaw (0), (0,-1,0)
// otherwise; up = normalize(A·M), x = normalize((1,0,0)·M) (vestibular to
// lingual), z = normalize(x × up) (mesio-distal).
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"

namespace NUX::MESH::EDITING {
class editMeshNode;
}
class toothDimensionDescriptor;
class toothSegmentationDescriptor;

// One tooth's measuring work: what computeJawDimensions runs per tooth.
class myToothDimensionDescriptorJob {
public:
    virtual ~myToothDimensionDescriptorJob() = default;

    int jaw = 0x7FFFFFFF;
    const NUX::MESH::EDITING::editMeshNode* mesh = nullptr;
    const NUX::MATH::matrix4<float>* localOrigo = nullptr;
    toothDimensionDescriptor* dimension = nullptr;
    bool result = false;
};

// Resets dimension, measures the lingual then the vestibular side (both are
// always attempted) and returns true only when both succeed; a failed side
// stays reset.
bool computeToothDimensions(int jaw, const NUX::MESH::EDITING::editMeshNode& mesh,
                            const NUX::MATH::matrix4<float>& localOrigo, toothDimensionDescriptor& dimension);

// Measures one side from the surface point P: cuts the mesh through P with
// the planes of normals up and z into the two section meshes (vertices and
// edges only), finds the outermost planes perpendicular to ±up (on the
// vertical section) and ±z (on the horizontal section) that still touch the
// section on P's half of the tooth (halves split by the plane through the box
// centre with normal x), to 0.01 or better. points[0..3] are P projected on
// upperPos, upperNeg, mesioDistalPos, mesioDistalNeg; height and width the
// distances between the pairs. False (outputs unspecified) when a section is
// empty.
bool computeToothSideDimension(const NUX::MESH::EDITING::editMeshNode& mesh, const NUX::MATH::point3<float>& P,
                               const NUX::MATH::point3<float>& up, const NUX::MATH::point3<float>& x,
                               const NUX::MATH::point3<float>& z, NUX::MESH::EDITING::editMeshNode& horizontal,
                               NUX::MESH::EDITING::editMeshNode& vertical, NUX::MATH::plane3<float>& upperPos,
                               NUX::MATH::plane3<float>& upperNeg, NUX::MATH::plane3<float>& mesioDistalPos,
                               NUX::MATH::plane3<float>& mesioDistalNeg, NUX::MATH::point3<float> (&points)[4],
                               float& height, float& width);

// Measures every tooth of the record that has a mesh with faces, in
// parallel; returns when all are done. Teeth without a mesh keep a reset
// dimension record.
void computeJawDimensions(toothSegmentationDescriptor& record, int jaw);

// Frame from the mesh alone: the plane fitted through the vertex normals
// gives the long axis n; of n and -n the one nearer to r = (0,-1,0) (jaw 0)
// or (0,1,0) (otherwise) is returned in normal, with the rotation turning r
// onto it. Identity and normal r when the mesh has no vertices.
NUX::MATH::matrix4<float> computeNormalFitRotation(int jaw, NUX::MESH::EDITING::editMeshNode& mesh,
                                                   NUX::MATH::point3<float>& normal);

// Frame from two arch points a, b: of the two horizontal normals to a-b (in
// the plane y = 0) the one facing away from the origin is returned in normal,
// with the rotation turning (1,0,0) onto it.
NUX::MATH::matrix4<float> computeOutwardFacingRotation(const NUX::MATH::point3<float>& a,
                                                       const NUX::MATH::point3<float>& b,
                                                       NUX::MATH::point3<float>& normal);

// The rotation turning the unit vector from onto the unit vector to
// (row-vector convention: from·R = to).
NUX::MATH::matrix4<float> rotationAligning(const NUX::MATH::point3<float>& from, const NUX::MATH::point3<float>& to);
