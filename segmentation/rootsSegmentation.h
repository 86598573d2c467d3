// Splits an imported model holding the roots of a whole jaw into one root
// mesh per tooth, on a worker thread: the crowns are removed from the model,
// the open pieces left are matched to the nearest crown by the centres of
// their borders, and each matched piece, its extra holes closed, becomes that
// tooth's root mesh.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/sharedPointer.h"

namespace NUX::SYSTEM {
class callBack;
class thread;
} // namespace NUX::SYSTEM

namespace NUX::ORTHOENGINE {

// Use: reset(); set all 16 crowns and roots, fill rootsMesh, optionally
// progress, frame and onDone; start(). Until onDone has been invoked (from the
// worker) the owner touches none of these meshes and does not reset, start
// or destroy the object. A run always ends with progress 99 and onDone.
class rootsSegmentation {
  public:
    static constexpr int toothCount = 16;
    // Pieces of this area (mm²) or less are debris.
    static constexpr float minPieceArea = 20.0f;
    // Handed to the difference that removes the crowns from the model.
    static constexpr float crownNearDistance = 5.5f;
    static constexpr float crownRimDistance = 5.5f;

    rootsSegmentation();
    rootsSegmentation(const rootsSegmentation&) = delete;
    rootsSegmentation& operator=(const rootsSegmentation&) = delete;
    // Joins a running worker, then releases onDone and rootsMesh.
    virtual ~rootsSegmentation();
    // Deletes a previous worker (joining it), starts segmentRoots on a new
    // engine thread and reports progress 1. False when the thread could not
    // be started.
    virtual bool start();

    // Pointers null, rootsMesh cleared, frame identity, worker deleted.
    void reset();
    // The worker's body; may also be called on the caller's thread.
    void segmentRoots();

    // centre := the mean of the vertices on border edges (each counted once);
    // false and centre = (max float, max float, max float) without a border.
    static bool getBorderCentroid(MESH::EDITING::editMeshNode& mesh, MATH::point3<float>& centre);
    static bool isValidCentroid(const MATH::point3<float>& p);
    static bool hasBorderEdge(MESH::EDITING::editMeshNode& mesh);
    // Area of the live faces; 0 without faces.
    static float computeMeshArea(MESH::EDITING::editMeshNode& mesh);

    MESH::EDITING::editMeshNode* crowns[toothCount] = {};
    MESH::EDITING::editMeshNode rootsMesh;
    SYSTEM::callBack* progress = nullptr;
    MATH::matrix4<float> frame = MATH::matrix4<float>::identity(); // the jaw's frame; not read here
    MESH::EDITING::editMeshNode* roots[toothCount] = {};
    SYSTEM::sharedPointer<SYSTEM::delegate> onDone;
    SYSTEM::thread* worker = nullptr;
};

} // namespace NUX::ORTHOENGINE
