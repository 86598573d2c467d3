// Spatial indexes of an editMesh: the vertex and face wraps through which an
// element tree reads the mesh, and the two trees the mesh owns and hands out
// through getFaceSpatial() / getVertexSpatial(). Faces are indexed as the
// polygons they are (tested as fans of triangles); deleted faces and
// vertices are skipped when a query runs, so deleting needs no rebuild.
#pragma once

#include "engine_types/math/aabbtreeElemWrap.h"
#include "engine_types/mesh/editMesh.h"

namespace NUX::MESH {

class editMeshVertWrap {
  public:
    explicit editMeshVertWrap(const editMesh* mesh = nullptr) : mesh_(mesh) {}
    ulong32 size() const { return mesh_->vn(); }
    bool isIndexElemValid(ulong32 v) const { return v < mesh_->vn(); }
    bool isLive(ulong32 v) const { return v < mesh_->vn() && !mesh_->isVertDeleted(v); }
    point3f getPosition(ulong32 v) const { return mesh_->vPos(v); }
    void addToBBox(ulong32 v, MATH::axisAlignedBox3<float>& b) const { b.add(mesh_->vPos(v)); }

  private:
    const editMesh* mesh_;
};

class editMeshFaceWrap {
  public:
    explicit editMeshFaceWrap(const editMesh* mesh = nullptr) : mesh_(mesh) {}
    ulong32 size() const { return mesh_->fn(); }
    bool isIndexElemValid(ulong32 f) const { return f < mesh_->fn() && mesh_->F2VNUM(f) >= 3; }
    bool isLive(ulong32 f) const { return isIndexElemValid(f) && !mesh_->isFaceDeleted(f); }
    ulong32 cornerCount(ulong32 f) const { return mesh_->F2VNUM(f); }
    point3f corner(ulong32 f, ulong32 i) const { return mesh_->vPos(mesh_->F2V(f, i)); }
    point3f getPosition(ulong32 f) const
    {
        point3f c(0, 0, 0);
        const ulong32 n = cornerCount(f);
        for (ulong32 i = 0; i < n; ++i)
            c += corner(f, i);
        return c / float(n);
    }
    void addToBBox(ulong32 f, MATH::axisAlignedBox3<float>& b) const
    {
        for (ulong32 i = 0; i < cornerCount(f); ++i)
            b.add(corner(f, i));
    }

  private:
    const editMesh* mesh_;
};

class editMeshFaceSpatial
    : public MATH::SPATIAL::faceTreeOf<editMeshVertWrap, editMeshFaceWrap, editMeshFaceWrap> {
  public:
    explicit editMeshFaceSpatial(const editMesh* mesh)
        : MATH::SPATIAL::faceTreeOf<editMeshVertWrap, editMeshFaceWrap, editMeshFaceWrap>(
              editMeshVertWrap(mesh), editMeshFaceWrap(mesh))
    {
    }
};

class editMeshVertSpatial
    : public MATH::SPATIAL::vertTreeOf<editMeshVertWrap, editMeshFaceWrap, editMeshVertWrap> {
  public:
    explicit editMeshVertSpatial(const editMesh* mesh)
        : MATH::SPATIAL::vertTreeOf<editMeshVertWrap, editMeshFaceWrap, editMeshVertWrap>(
              editMeshVertWrap(mesh), editMeshFaceWrap(mesh))
    {
    }
};

} // namespace NUX::MESH
