/*
 * Extrudes a closed outline along one vector per point, either as OBJ text or as in-memory points
 * and faces. The text route runs from the save calls through a string to the stream writer, so the
 * whole model is composed before the file is touched. Both forms cap the starting ring and leave
 * the far ring open.
 */
#include "virtual_base/virtualBaseModel.h"

#include "platform/os/osAtomicFile.h"

#include <iostream>

namespace NUX::ORTHOENGINE {

using MATH::point3;

void virtualBaseModel::writeExtrudedObj(std::ostringstream& out, const std::vector<point3<float>>& vectors,
                                        std::uint32_t steps, float yShift) const
{
    out.clear();
    const std::size_t n = indices.size();
    // Vectors pair with outline points by position, so a differing count writes no geometry.
    if (vectors.size() != n) return;
    const auto vertexLine = [&](const point3<float>& q) {
        out << "v " << q.x << " " << (q.y + yShift) << " " << q.z << std::endl;
    };
    for (std::size_t k = 0; k < n; ++k) vertexLine(rep->P(indices[k]));
    if (steps > 0) {
        std::vector<point3<float>> inc(n);
        // Equal shares of each vector: (0, 0, 10) in 2 steps puts rings at 5 and 10. Zero steps
        // skips this division and leaves just the capped outline.
        for (std::size_t k = 0; k < n; ++k) inc[k] = vectors[k] / float(steps);
        for (std::uint32_t r = 1; r <= steps; ++r) {
            for (std::size_t k = 0; k < n; ++k) vertexLine(rep->P(indices[k]) + inc[k] * float(r));
            // Vertices before the previous ring; OBJ counts from 1. With n = 4, r = 2, j = 3 the
            // modulo closes the ring as face 12 9 5 8.
            const std::size_t s = std::size_t(r - 1) * n;
            for (std::size_t j = 0; j < n; ++j) {
                out << "f " << (s + n + 1 + j) << " " << (s + n + 1 + (j + 1) % n) << " " << (s + 1 + (j + 1) % n)
                    << " " << (s + 1 + j) << std::endl;
            }
        }
    }
    out << "f ";
    for (std::size_t k = 0; k < n; ++k) out << (k + 1) << " ";
    out << std::endl;
}

void virtualBaseModel::extrudedObjText(std::string& out, const std::vector<point3<float>>& vectors,
                                       std::uint32_t steps, float yShift) const
{
    std::ostringstream text;
    writeExtrudedObj(text, vectors, steps, yShift);
    out = text.str();
}

bool virtualBaseModel::saveExtrudedObj(const std::string& path, const std::vector<point3<float>>& vectors,
                                       std::uint32_t steps, float yShift) const
{
    std::string text;
    extrudedObjText(text, vectors, steps, yShift);
    std::string error;
    if (!OS::writeFileAtomically(path, text, &error)) {
        std::cout << "virtualBaseModel::saveExtrudedObj " << error << std::endl;
        return false;
    }
    return true;
}

bool virtualBaseModel::saveExtrudedObj(const std::string& path) const
{
    return saveExtrudedObj(path, extrusion, extrusionSteps, 0.0f);
}

void extrudeOutline(const cadPolygon& polygon, std::vector<point3<float>>& points, prismFaces& faces,
                    const std::vector<point3<float>>& vectors, float yShift)
{
    const std::size_t n = polygon.indices.size();
    if (vectors.size() != n) return;
    const point3<float> shift(0, yShift, 0);
    points.clear();
    for (std::size_t k = 0; k < n; ++k) points.push_back(polygon.rep->P(polygon.indices[k]) + shift);
    for (std::size_t k = 0; k < n; ++k) points.push_back(polygon.rep->P(polygon.indices[k]) + vectors[k] + shift);
    const auto u = [](std::size_t v) { return std::uint32_t(v); };
    // Faces are appended and index the refilled points from 0, so pass the list in empty.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t k1 = (k + 1) % n;
        faces.push_back({u(k), u(k1), u(k1 + n), u(k + n)});
    }
    std::vector<std::uint32_t> bottom;
    // Reversed so the cap runs each shared edge opposite to its side face, keeping the winding
    // consistent.
    for (std::size_t k = n; k-- > 0;) bottom.push_back(u(k));
    faces.push_back(std::move(bottom));
}

} // namespace NUX::ORTHOENGINE
