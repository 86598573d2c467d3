// Smoothing of a mesh's vertex normals: each pass replaces a vertex's normal
// by the mean of its neighbours' normals.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

namespace NUX::CADENGINE {

// Base of the vector-field smoothers.
class smoothVectorField {
public:
    smoothVectorField() = default;
    smoothVectorField(const smoothVectorField&) = default;
    smoothVectorField& operator=(const smoothVectorField&) = default;
    virtual ~smoothVectorField() = default;
};

class smoothVertexNormalsFunctor : public smoothVectorField {
public:
    bool verbose = false;

    // `passes` times, every vertex with neighbours (the far ends of its
    // edges) takes the mean of their normals from the previous pass: its own
    // normal is not included and the result is not renormalised. Vertices
    // without neighbours keep their normals; 0 passes changes nothing. The
    // adjacency is built first when it is stale.
    void operator()(MESH::EDITING::editMeshNode& node, unsigned passes) const;
};

} // namespace NUX::CADENGINE
