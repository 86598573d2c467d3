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
};

} // namespace NUX::MESH::ALGO::CLEANING
