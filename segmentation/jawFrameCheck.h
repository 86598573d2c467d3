// Whether a jaw mesh stands in the program's jaw frame, the frame the tooth
// separation works in: y from the gum base to the cusps for a lower jaw
// (from the cusps to the gum base for an upper one), z toward the back of
// the arch, the arch around the y axis with its occlusal plane near y = 0.
// A scan left in its scanner's frame would be cut wrong without a word, so
// the separation estimates the frame from the mesh and refuses to start
// when it is off, offering the three-point alignment pre-filled from the
// estimate.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMesh.h"

#include <array>

class gwWizardContainer123Align;

// The estimate of a jaw mesh's own frame.
//  - occlusal: the normal of the occlusal plane (the direction of least
//    spread of the vertices), pointing from the gum base to the cusps: away
//    from the mesh's open border (a scan is open along the gum), or, for a
//    closed model, away from its flat base.
//  - anterior: in that plane, away from the arch's opening: the opening is
//    the widest empty sector of directions seen from the vertices' centroid.
//  - centre: the middle of the arch's footprint in that plane, at the
//    height of the cusps (the 95th percentile of the vertex heights); front:
//    the footprint's front edge at that height, where the jaw frame has its
//    origin (the incisors stand around it, the arch extends toward +z).
//  - toJawFrame: the rigid placement (row vectors, p * M) taking front to
//    the origin, occlusal onto +y (lower jaw) or -y (upper jaw) and anterior
//    onto -z.
//  - tiltDegrees, turnDegrees, offset: how far the estimate lies from the
//    jaw frame (occlusal normal, arch direction, front from the origin, mm).
//  - inFrame: all three within the tolerances below.
// valid is false (and inFrame false) for a mesh with fewer than 100 live
// vertices or no spread, where nothing can be estimated.
struct jawFrameEstimate {
    bool valid = false;
    bool inFrame = false;
    NUX::MATH::point3<float> occlusal{0.0f, 1.0f, 0.0f};
    NUX::MATH::point3<float> anterior{0.0f, 0.0f, -1.0f};
    NUX::MATH::point3<float> centre{0.0f, 0.0f, 0.0f};
    NUX::MATH::point3<float> front{0.0f, 0.0f, 0.0f};
    float halfWidth = 0.0f; // half the footprint's extent across the arch, mm
    float depth = 0.0f;     // the footprint's extent from front to back, mm
    float tiltDegrees = 0.0f, turnDegrees = 0.0f, offset = 0.0f;
    NUX::MATH::matrix4<float> toJawFrame{true};

    static constexpr float maximumTiltDegrees = 20.0f;
    static constexpr float maximumTurnDegrees = 20.0f;
    static constexpr float maximumOffset = 20.0f;
};

// jaw 0 is the upper jaw, any other the lower.
jawFrameEstimate estimateJawFrame(const NUX::MESH::editMesh& mesh, unsigned int jaw);

// Three points on the mesh that span the arch (the two posterior ends and
// the front, each the vertex nearest to where the estimate puts it) and
// their places in the jaw frame by the estimate: the triangles the
// three-point alignment takes (fixed: the jaw frame's, moving: the mesh's).
struct jawFrameAlignmentPoints {
    std::array<NUX::MATH::point3<float>, 3> onMesh{}, inJawFrame{};
};
jawFrameAlignmentPoints alignmentPointsOf(const NUX::MESH::editMesh& mesh, const jawFrameEstimate& estimate);

// The application state of the three-point alignment, and the message the
// separation shows when it refuses a mesh.
constexpr unsigned int jawFrameAlignmentState = 1096;
static constexpr int jawFrameRefusedText = 9520;

// Pre-fills the three-point alignment for a mesh the check refused: the
// moving mesh is the scan, the fixed mesh the scan as the estimate places it
// in the jaw frame, the points those of alignmentPointsOf, and the moving
// matrix computed from them (undoable, so the user can refine the points).
// False when the estimate is not valid or the points are degenerate.
bool prefillJawFrameAlignment(gwWizardContainer123Align& aligner, const NUX::MESH::editMesh& mesh,
                              const jawFrameEstimate& estimate);
