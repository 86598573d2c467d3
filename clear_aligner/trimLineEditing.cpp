/*
 * Works out the geometry a trim line starts from and keeps the line's undo stacks. The shown arch
 * picks a default direction and an extreme face in y; that face's index gives a seed point, and
 * seed plus direction give an arrow placement. The free functions hold no state, while
 * trimLineHistory keeps two stacks, with the line last recorded or restored on top of the undo
 * side.
 */
#include "clear_aligner/trimLineEditing.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace NUX::CLEAR_ALIGNER {

using MATH::point3;

point3<float> defaultInsertionDirection(ulong32 shownArch)
{
    return shownArch == 0 ? point3<float>(0, 1, 0) : point3<float>(0, -1, 0);
}

namespace {
wstring componentText(const char* axis, float value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s: %.2g", axis, double(value));
    const std::string narrow(text);
    return wstring(narrow.begin(), narrow.end());
}
} // namespace

directionLabels labelsOf(point3<float>& direction)
{
    const float len = direction.length();
    // A zero direction is left as it is, which avoids dividing by zero; (0, 3, 4) becomes (0, 0.6,
    // 0.8) for the caller too.
    if (len > 0)
        direction = direction * (1.0f / len);
    return {componentText("X", direction.x), componentText("Y", direction.y), componentText("Z", direction.z)};
}

unsigned findSeedFace(const MESH::EDITING::editMeshNode& mesh, ulong32 shownArch)
{
    const auto& m = *mesh.getEditMesh();
    const bool lowest = shownArch == 0;
    float best = lowest ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    unsigned face = ~0u;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || m.F2VNUM(f) < 3)
            continue;
        // The sum of three corner heights ranks faces as their mean would, so the division is left
        // out.
        const float key = (m.vPos(m.F2V(f, 0)) + m.vPos(m.F2V(f, 1)) + m.vPos(m.F2V(f, 2))).y;
        if (lowest ? key < best : key > best)
            best = key, face = f;
    }
    return face;
}

point3<float> seedPointOf(const MESH::EDITING::editMeshNode& mesh, unsigned face)
{
    const auto& m = *mesh.getEditMesh();
    // Also catches the ~0u that findSeedFace returns when no face qualifies.
    if (face >= m.fn())
        return {0, 0, 0};
    return (m.vPos(m.F2V(face, 0)) + m.vPos(m.F2V(face, 1)) + m.vPos(m.F2V(face, 2))) * (1.0f / 3.0f);
}

arrowPlacement seedArrowOf(const point3<float>& seed, const point3<float>& direction)
{
    arrowPlacement a;
    // The offset is 15 times the direction, so it is 15 units only for a unit vector: seed (0, 0,
    // 0) with (0, 1, 0) gives (0, -15, 0).
    a.position = seed + (direction * -30.0f) * 0.5f;
    a.direction = direction;
    a.length = std::nextafter(13.5f, 14.0f);
    return a;
}

std::vector<point3<float>> arrowStrip(const point3<float>& from, const point3<float>& tip)
{
    const point3<float> shaft = tip - from;
    const float length = shaft.length();
    // Written negated so that a NaN length is refused as well.
    if (!(length > 0.0f))
        return {};
    const point3<float> d = shaft * (1.0f / length);
    // Two directions across the shaft.
    point3<float> across = std::fabs(d.x) < 0.9f ? point3<float>(1, 0, 0) : point3<float>(0, 1, 0);
    across = across - d * across.dot(d);
    across.normalize();
    const point3<float> other = d.cross(across);
    const float barb = length * 0.25f;
    const point3<float> back = tip - d * barb;
    std::vector<point3<float>> strip{from, tip};
    for (const point3<float>& side : {across, across * -1.0f, other, other * -1.0f}) {
        strip.push_back(back + side * (barb * 0.5f));
        // Returning to the tip after each barb keeps the strip connected, ten points in all.
        strip.push_back(tip);
    }
    return strip;
}

namespace {
bool samePoints(const trimLineHistory::polyline& a, const trimLineHistory::polyline& b)
{
    if (a.controlPoints.size() != b.controlPoints.size())
        return false;
    for (std::size_t i = 0; i < a.controlPoints.size(); ++i) {
        const auto &p = a.controlPoints[i].position, &q = b.controlPoints[i].position;
        if (p.x != q.x || p.y != q.y || p.z != q.z)
            return false;
    }
    return true;
}
} // namespace

bool trimLineHistory::record(const polyline& line)
{
    // After an undo the restored line is on top, so recording it again unchanged keeps the redo
    // side.
    if (!undo_.empty() && samePoints(undo_.back(), line))
        return false;
    undo_.push_back(line);
    redo_.clear();
    return true;
}

bool trimLineHistory::undo(polyline& line)
{
    if (undo_.size() < 2)
        return false;
    redo_.push_back(undo_.back());
    undo_.pop_back();
    // With A and B recorded, B moves to the redo side and A is handed back but stays recorded.
    line = undo_.back();
    return true;
}

bool trimLineHistory::redo(polyline& line)
{
    if (redo_.empty())
        return false;
    undo_.push_back(redo_.back());
    redo_.pop_back();
    line = undo_.back();
    return true;
}

void trimLineHistory::clear()
{
    undo_.clear();
    redo_.clear();
}

} // namespace NUX::CLEAR_ALIGNER
