// Makes the gingiva of one jaw follow its teeth. init() copies the jaw's
// gingiva into the deformed mesh, ties every gingiva vertex on a crown's
// margin (the border the separation left between crown and gum) to that
// tooth (handles; the margin vertices of the contact zone next to a
// neighbouring crown, the papilla, stay free and take the blend of both
// teeth that the deformation gives them), pins the gingiva far from every tooth (anchors)
// and factorises a Laplacian deformation of the copy through the solver
// plug-in, on a thread of its own while the caller waits.
//
// With the factorisation it solves once per tooth for the gum's response to
// a unit move of that tooth's handles (three teeth per solve, one per
// coordinate): the harmonic influence of each tooth on every gum vertex.
// apply() then moves every vertex by the influence-weighted blend of the
// teeth's rigid motions, each evaluated at the vertex itself. For
// translations that is exactly the Laplacian solve; for turns it turns the
// gum's local shape with its teeth instead of shearing it, so the gum stays
// a surface through most of the moves a setup makes. Where the blend still
// turns a gum face over (a crown pushed hard towards its neighbour or into
// the gum), the gum around the fold makes room for it together: in sweeps
// over the free vertices a few rings around the turned faces, and the
// papilla handles among them (margin vertices next to a neighbouring crown),
// each vertex moves within its rest tangent plane to where the least share
// of rest area its faces show is largest, so the room spreads out through
// the corners of the fold; the sweep that leaves the fewest faces turned is
// kept. The sweeps run twice: with the margin handles in place, then with
// those a few rings around the fold sliding along their crown's border (to
// a point of one of their two border edges, as their tooth places it, so
// they stay on the crown); the sliding is kept when it leaves fewer faces
// turned or crossing around the fold; a second unfolding goes on where the
// first one's sweeps stopped, kept on the same terms. Crossings are sought
// a few millimetres around the faces the blend strained, between every face
// it moved and the gum whose box meets it, near over the surface or not
// (under a contact the moved crown's side of the gum can be dragged through
// its neighbour's side, many rings away).
// Where gum passes through other gum, a free corner of the crossing pair
// goes where the mean move of its ring takes it, back along its move, to
// the centre of its ring, or to where one of its teeth alone would take it
// (a margin handle, papilla ones included, along its crown's border), when
// that leaves fewer crossings;
// faces with a corner in common count as crossing when the edge of one
// opposite that corner passes through the other (a crease). Where no single
// corner parts a pair, the free gum one to a few rings around it moves
// together: its move is smoothed over that patch, no step turning a face
// over, and kept when it leaves fewer crossings and no more faces turned.
// Where the pair still crosses, the free corners of one face past the
// other's plane are pushed back to the side they lay on at rest, the free
// gum two rings around following part of the way, on the same terms.
// Where any of these met something, the unfolding and the uncrossing run
// once more, that unfolding kept only where it leaves fewer faces turned or
// crossing around the fold than it found; where faces are still turned over,
// an unguarded round is kept when it leaves fewer turned, and what is left
// crossing is pushed apart once more.
// No step ends with more faces turned than it found, so none worsens the
// blend. A drag costs a pass over the influenced vertices and the faces,
// and no solve.
//
// A failed precomputation leaves nothing to move: tooth matrices are still
// recorded but the handles stay where they are, so the gingiva keeps its
// shape. An update that cannot run (the mesh no longer matches the
// precomputation) puts the handles back where the last good update left
// them and reports it, so the gingiva stays as it was.
//
// No lock: after init, setToothMatrix and apply come from one thread at a
// time.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}
namespace NUX::THIRD_PARTY::LUMO {
class myLaplacianSurface;
}
class applicationInterface;
class setupDescriptor;
class toothSegmentationDescriptor;

class gLumo {
public:
    static constexpr int toothCount = 16;

    // A gingiva vertex tied to a tooth: its index in the deformed mesh, its
    // position when the deformation was precomputed and the share of the
    // tooth in its motion (1: it moves with the tooth).
    struct handle {
        NUX::ulong32 vertex = 0;
        NUX::MATH::point3<float> rest;
        float weight = 1.0f;
    };
    // Largest distance of a gum border vertex from a crown's border for it
    // to count as on that crown's margin.
    static constexpr float marginTolerance = 0.05f;
    // A margin vertex this close to a neighbouring crown's border lies in
    // the contact zone between the two and is left free.
    static constexpr float interdentalZone = 0.3f;
    // A margin handle this close to a neighbouring crown lies on the papilla
    // between the two crowns: it follows its tooth, except where that would
    // turn a gum face over, and then it bends with the gum.
    static constexpr float papillaZone = 0.75f;

    gLumo();
    virtual ~gLumo();
    gLumo(const gLumo&) = delete;
    gLumo& operator=(const gLumo&) = delete;

    // Runs the precomputation for the setup's segmentation on its own thread
    // and waits for it. True when it succeeded, or when the segmentation is
    // not valid (nothing to deform). False when the plug-in is missing or
    // the factorisation failed. `deformed` must be set first.
    bool init(setupDescriptor* setup);
    // The precomputation itself (the thread's body); public for the tests.
    bool precompute(NUX::THIRD_PARTY::LUMO::myLaplacianSurface& loader);
    // Records a tooth's transform. An unchanged matrix is ignored unless
    // force is set, which only marks a solve as due. A changed one moves the
    // tooth's handles (when the deformation is precomputed).
    void setToothMatrix(int tooth, const NUX::MATH::matrix4<float>& matrix, bool force);
    // Moves the gum when a tooth changed since the last apply and the
    // deformation is precomputed; then normals and, with rebuildFaceTree, the
    // face tree are rebuilt. False only when a due update failed (the gingiva
    // is left as it was). Always clears the change mark.
    bool apply(bool rebuildFaceTree);
    // Frees the solver and the plug-in, forgets the deformed mesh, the
    // handles and the matrices.
    void release();
    void setSetup(setupDescriptor* s) { setup = s; }

    // True when a precomputed solver is present.
    bool isPrecomputed() const;
    bool isChanged() const { return changed; }
    const NUX::MATH::matrix4<float>& toothMatrix(int tooth) const { return toothMatrices[static_cast<std::size_t>(tooth)]; }
    const std::vector<handle>& handles(int tooth) const { return toothHandles[static_cast<std::size_t>(tooth)]; }
    // The vertices the last precomputation pinned in place.
    const std::vector<NUX::ulong32>& anchors() const { return anchorList; }
    // The influence of tooth t on vertex v after a precomputation (1 on the
    // tooth's own margin, 0 at anchors and on other teeth's margins).
    float influence(NUX::ulong32 v, int tooth) const;
    // True for a handle on the papilla (within papillaZone of a neighbouring
    // crown) after a precomputation.
    bool onPapilla(NUX::ulong32 v) const { return v < papilla.size() && papilla[v] != 0; }

    applicationInterface* owner = nullptr;
    NUX::SYSTEM::fieldBase<float> anchorRadius{15.0f};
    NUX::MESH::EDITING::editMeshNode* deformed = nullptr; // not owned
    setupDescriptor* setup = nullptr;                     // not owned
    // Where the plug-in is loaded from; empty: the executable's folder.
    std::filesystem::path pluginFolder;

private:
    void precomputeThread(bool& result);
    void moveHandles(int tooth);
    void markMargins(toothSegmentationDescriptor& seg, const std::vector<int>& teeth);
    void markControlPoints(toothSegmentationDescriptor& seg, int tooth);
    bool computeInfluences(NUX::THIRD_PARTY::LUMO::myLaplacianSurface& lap);
    void blend();
    void buildUntangling(const std::vector<char>& fixed);
    bool upright(NUX::ulong32 face) const;
    // How much of its rest area the face shows along its rest normal (1 at
    // rest, negative when turned over).
    float shownShare(NUX::ulong32 face) const;
    // Faces turned over (each counting 1 << 16) and faces not upright
    // (showing too little of their area) among faces.
    int turnedScore(const std::vector<NUX::ulong32>& faces) const;
    // Every face round the vertices, once each, into faces (seenFace is all
    // clear before and after).
    void facesAround(const std::vector<NUX::ulong32>& vertices, std::vector<char>& seenFace,
                     std::vector<NUX::ulong32>& faces) const;
    // True when it met faces turned over. Guarded, the unfolding is undone
    // unless it leaves fewer faces turned or crossing around the fold than
    // it found.
    bool unfold(bool guarded = false);
    // True when it met crossing faces.
    bool uncross();
    // The gum's faces by place (a grid over the gum around some faces), for
    // crossing searches that reach gum close in space however far over the
    // surface.
    struct faceCells;
    // The crossing pairs with at least one of the given faces, against every
    // gum face (each given face's entry in cells is brought up to date).
    int crossingsAround(const std::vector<NUX::ulong32>& faces, faceCells& cells) const;
    // The pairs of crossing faces, a few millimetres around the faces the
    // blend strained, with at least one face moved by the blend (no strain,
    // no crossing); cells is built there over the gum as it stands.
    std::vector<std::pair<NUX::ulong32, NUX::ulong32>> strainedCrossings(faceCells& cells) const;
    // True when it moved a patch of free gum to part crossing faces.
    bool smoothOut();
    // True when it pushed crossing faces apart, each to its side of the
    // other as at rest.
    bool pushApart();
    // Given the faces left turned over, one more unguarded unfolding and
    // uncrossing, kept only when it leaves fewer turned.
    void refold(std::size_t turned);
    NUX::MATH::point3<float> blendedPosition(NUX::ulong32 v) const;

    std::unique_ptr<NUX::THIRD_PARTY::LUMO::myLaplacianSurface> loader;
    std::array<NUX::MATH::matrix4<float>, toothCount> toothMatrices;
    std::array<std::vector<handle>, toothCount> toothHandles;
    std::vector<NUX::ulong32> anchorList;
    // The gum as precomputed and, per vertex (CSR rows), the teeth that move
    // it with their influence.
    std::vector<NUX::MATH::point3<float>> restPositions;
    std::vector<NUX::ulong32> influenceStart;
    std::vector<std::uint8_t> influenceTooth;
    std::vector<float> influenceWeight;
    // For keeping the gum a surface: per vertex its faces (CSR rows) and
    // whether it may be moved to unfold the gum (neither a handle nor an
    // anchor); per face its unit normal and doubled area at rest.
    std::vector<NUX::ulong32> vertexFaceStart, vertexFace;
    std::vector<char> unfoldable;
    std::vector<char> papilla;
    // Per margin handle, the tooth that carries it and its neighbours along
    // the gum's border on the same crown (noVertex where none): while the
    // gum unfolds, a handle may slide along that border, which keeps it on
    // its crown.
    static constexpr NUX::ulong32 noVertex = 0xFFFFFFFFu;
    std::vector<std::uint8_t> handleTooth;
    std::vector<std::array<NUX::ulong32, 2>> slideAlong;
    // How far along one of its border edges a handle may slide (a share of
    // the edge, so two handles sliding towards each other keep it apart).
    static constexpr float slideReach = 0.8f;
    std::vector<NUX::MATH::point3<float>> restNormals;
    std::vector<float> restAreas;
    // Positions of the handle vertices after the last good solve (or the
    // precomputation), restored when a solve fails.
    std::vector<std::pair<NUX::ulong32, NUX::MATH::point3<float>>> solvedHandles;
    std::array<NUX::MATH::matrix4<float>, toothCount> solvedMatrices;
    bool changed = false;
    bool precomputed = false;
};
