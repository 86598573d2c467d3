// What the trim-line pages keep besides the parameters: the insertion
// direction with its labels and default, the automatic seed with its arrow,
// and the trim line's undo history, in which only real changes are kept.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "platform/os/osTypes.h"

#include <vector>

namespace NUX::CLEAR_ALIGNER {

// The direction a page starts from on an arch without one: (0, 1, 0) on
// the upper arch (shown arch 0), (0, -1, 0) otherwise.
MATH::point3<float> defaultInsertionDirection(ulong32 shownArch);

// The three direction labels "X: ", "Y: ", "Z: " with the components of
// the direction, normalised in place first, to two significant digits.
struct directionLabels {
    wstring x, y, z;
};
directionLabels labelsOf(MATH::point3<float>& direction);

// The automatic seed: on the upper arch the face lowest in y, otherwise the
// highest (the first face wins ties); ~0u for a mesh without faces.
unsigned findSeedFace(const MESH::EDITING::editMeshNode& mesh, ulong32 shownArch);
// A point on that face for the seed line's control point (its centre).
MATH::point3<float> seedPointOf(const MESH::EDITING::editMeshNode& mesh, unsigned face);

// Where the seed arrow stands: 15 units back from the seed along the
// direction, pointing along it, with the length one float step above 13.5.
struct arrowPlacement {
    MATH::point3<float> position, direction;
    float length = 0;
};
arrowPlacement seedArrowOf(const MATH::point3<float>& seed, const MATH::point3<float>& direction);

// An arrow as one line strip: the shaft from `from` to `tip`, then four
// barbs of a quarter of its length about the tip, across the shaft in two
// planes. Nothing for an arrow of no length.
std::vector<MATH::point3<float>> arrowStrip(const MATH::point3<float>& from, const MATH::point3<float>& tip);

// The trim line's history: the line as loaded, then one record per change.
class trimLineHistory {
public:
    using polyline = MESH::EDITING::MODIFIER::polylineDescriptor;

    // Records line unless the newest record has the same control points at
    // the same positions (two empty lines are equal); true when recorded.
    // A record empties the redo side.
    bool record(const polyline& line);
    // line becomes the record before the newest (false with fewer than two).
    bool undo(polyline& line);
    // line becomes the record undone last (false with none).
    bool redo(polyline& line);
    // Records on the undo side (undo needs more than one) and the redo side.
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }
    void clear();

private:
    std::vector<polyline> undo_, redo_;
};

} // namespace NUX::CLEAR_ALIGNER
