/*
 * Collects the marked vertices of a mesh in two passes over the same test, the first counting them
 * so that the result is allocated in one go.
 */
#include "restoration/dentalengine/computeAnatomyFeaturePointsFunctor.h"

namespace NUX::DENTALENGINE {

void computeAnatomyFeaturePointsFunctor::operator()(const MESH::EDITING::editMeshNode& mesh,
                                                    std::vector<unsigned>& points) const
{
    points.clear();
    const auto marked = [&](ulong32 v) {
        // Deleted vertices keep their index, so the loops below still meet them.
        if (mesh.isVertexDeleted(v))
            return false;
        const auto& c = mesh.vCol(v);
        return c.r == 255 && c.g != 255 && c.b != 255;
    };
    std::size_t count = 0;
    for (ulong32 v = 0; v < mesh.vn(); ++v)
        count += marked(v) ? 1 : 0;
    points.reserve(count);
    for (ulong32 v = 0; v < mesh.vn(); ++v)
        if (marked(v))
            points.push_back(v);
}

} // namespace NUX::DENTALENGINE
