// Edge-collapse predicate: decides whether the short-edge collapse may remove
// an edge. The base accepts every edge; subclasses narrow it.
#pragma once

#include "engine_types/mesh/editMesh.h"

namespace NUX::MESH::ALGO::CLEANING {

class edgeCollapseFunctor {
public:
    edgeCollapseFunctor() = default;
    edgeCollapseFunctor(const edgeCollapseFunctor&) = default;
    edgeCollapseFunctor& operator=(const edgeCollapseFunctor&) = default;
    virtual ~edgeCollapseFunctor() = default;
    virtual bool canCollapse(editMesh& /*mesh*/, ulong32 /*edge*/) const { return true; }
    // True when canCollapse keeps no state and reads no more than the
    // positions and faces round the edge's two ends: the iterated collapse
    // then asks it only about edges that pass the collapse's own tests, and
    // after its first pass only about edges near what the pass changed.
    virtual bool readsOnlyAroundEdge() const { return false; }
};

} // namespace NUX::MESH::ALGO::CLEANING
