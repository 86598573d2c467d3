// The spatial indexes an editMesh owns.
#include "engine_types/mesh/editMeshSpatial.h"

namespace NUX::MESH {

// Keeps one face tree and one vertex tree per mesh and builds them on demand. The getters rebuild
// a tree whose current flag is unset, using the leaf size remembered from the last build, while
// the has-queries only report. Copying or moving carries over the leaf sizes but no tree, because
// a tree is tied to the mesh it was made with.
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
    if (!spatial_.faceCurrent.load(std::memory_order_relaxed))
        computeFABBTree(spatial_.faceLeafSize);
    return spatial_.face.get();
}

MATH::SPATIAL::spatialIndexingInterface<float>* editMesh::getVertexSpatial()
{
    if (!spatial_.vertCurrent.load(std::memory_order_relaxed))
        computeVABBTree(spatial_.vertLeafSize);
    return spatial_.vert.get();
}

bool editMesh::hasFaceSpatial() const
{
    return spatial_.face && spatial_.faceCurrent.load(std::memory_order_relaxed);
}
bool editMesh::hasVertexSpatial() const
{
    return spatial_.vert && spatial_.vertCurrent.load(std::memory_order_relaxed);
}

void editMesh::computeFABBTree(ulong32 leafSize)
{
    // The tree object is created once and rebuilt in place, so pointers from earlier getter calls
    // stay valid.
    if (!spatial_.face)
        spatial_.face = std::make_unique<editMeshFaceSpatial>(this);
    spatial_.faceLeafSize = leafSize;
    spatial_.face->build(leafSize);
    // Set only after build returns, so an unfinished tree is not marked as current.
    spatial_.faceCurrent.store(true, std::memory_order_relaxed);
}

void editMesh::computeVABBTree(ulong32 leafSize)
{
    if (!spatial_.vert)
        spatial_.vert = std::make_unique<editMeshVertSpatial>(this);
    spatial_.vertLeafSize = leafSize;
    spatial_.vert->build(leafSize);
    spatial_.vertCurrent.store(true, std::memory_order_relaxed);
}

// Empties the trees but keeps the objects. After touch() they count as stale, and the next getter
// call builds them again.
void editMesh::clearSpatialIndexing()
{
    if (spatial_.face)
        spatial_.face->clear();
    if (spatial_.vert)
        spatial_.vert->clear();
    spatial_.touch();
}

} // namespace NUX::MESH
