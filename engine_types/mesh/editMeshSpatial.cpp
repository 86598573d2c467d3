// The spatial indexes an editMesh owns.
#include "engine_types/mesh/editMeshSpatial.h"

namespace NUX::MESH {

editMesh::spatialCache::spatialCache() = default;
editMesh::spatialCache::~spatialCache() = default;
// The trees read the mesh they were made for: a new mesh makes its own.
editMesh::spatialCache::spatialCache(const spatialCache& o)
    : faceLeafSize(o.faceLeafSize), vertLeafSize(o.vertLeafSize)
{
}
editMesh::spatialCache::spatialCache(spatialCache&& o) noexcept
    : faceLeafSize(o.faceLeafSize), vertLeafSize(o.vertLeafSize)
{
}
// The mesh keeps its tree objects (pointers handed out stay valid); its
// content is new, so they are stale.
editMesh::spatialCache& editMesh::spatialCache::operator=(const spatialCache& o)
{
    faceLeafSize = o.faceLeafSize;
    vertLeafSize = o.vertLeafSize;
    touch();
    return *this;
}
editMesh::spatialCache& editMesh::spatialCache::operator=(spatialCache&& o) noexcept
{
    faceLeafSize = o.faceLeafSize;
    vertLeafSize = o.vertLeafSize;
    touch();
    return *this;
}

MATH::SPATIAL::spatialIndexingInterface<float>* editMesh::getFaceSpatial()
{
    if (!spatial_.faceCurrent) computeFABBTree(spatial_.faceLeafSize);
    return spatial_.face.get();
}

MATH::SPATIAL::spatialIndexingInterface<float>* editMesh::getVertexSpatial()
{
    if (!spatial_.vertCurrent) computeVABBTree(spatial_.vertLeafSize);
    return spatial_.vert.get();
}

bool editMesh::hasFaceSpatial() const { return spatial_.face && spatial_.faceCurrent; }
bool editMesh::hasVertexSpatial() const { return spatial_.vert && spatial_.vertCurrent; }

void editMesh::computeFABBTree(ulong32 leafSize)
{
    if (!spatial_.face) spatial_.face = std::make_unique<editMeshFaceSpatial>(this);
    spatial_.faceLeafSize = leafSize;
    spatial_.face->build(leafSize);
    spatial_.faceCurrent = true;
}

void editMesh::computeVABBTree(ulong32 leafSize)
{
    if (!spatial_.vert) spatial_.vert = std::make_unique<editMeshVertSpatial>(this);
    spatial_.vertLeafSize = leafSize;
    spatial_.vert->build(leafSize);
    spatial_.vertCurrent = true;
}

void editMesh::clearSpatialIndexing()
{
    if (spatial_.face) spatial_.face->clear();
    if (spatial_.vert) spatial_.vert->clear();
    spatial_.touch();
}

} // namespace NUX::MESH
