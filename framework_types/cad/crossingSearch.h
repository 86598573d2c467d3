// The faces of a mesh that cross another face, searched slab by slab across
// the mesh's longest extent, so that a caller who only needs to know whether
// there are more than a limit stops after the first slabs that show it. Two
// faces that cross share a point, and every face is in each slab its extent
// reaches, so both are in the slab of that point: the slabs together find
// exactly the faces one search of the whole mesh finds.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace NUX::CADENGINE {

class crossingSearch {
public:
    // The mesh's positions and faces must not change while the search is used.
    explicit crossingSearch(MESH::editMesh& mesh, unsigned slabs = 6);

    // The number of crossing faces when it is at most `limit`; otherwise a
    // number above `limit` (only as many slabs are searched as that needs).
    std::size_t countUpTo(std::size_t limit);
    // The exact number (searches what is left).
    std::size_t count() { return countUpTo(std::numeric_limits<std::size_t>::max()); }
    // Every crossing face, ascending (searches what is left).
    std::vector<ulong32> faces();
    bool complete() const { return next_ == slabs_.size(); }

private:
    MESH::editMesh& mesh_;
    std::vector<std::vector<ulong32>> slabs_;
    std::size_t next_ = 0;
    std::vector<char> crossing_;
    std::size_t found_ = 0;
};

} // namespace NUX::CADENGINE
