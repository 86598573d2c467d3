// The framework computations behind the restoration designer's placement,
// adaption and shrinking steps: what the steps pass in, the results they read
// back, and the accessors and validity tests over them.
//
// The placement and the pontic adaption run inside exec(). The adaption and
// the reduction run on a thread of their own when a done event is set, so a
// step can start one per tooth and wait for all of them; without an event
// they run inside exec(). Every computation signals its done event (an
// NUX::OS::event*, when set) when it ends, with or without a result, so a
// waiting step never hangs. The input meshes must live until then; read
// results, copy or re-init a computation only after its event. Result meshes
// are built new; input meshes never change.
#pragma once

#include "framework_types/cad/cadEngineComputation.h"

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/meshInterface.h"
#include "engine_types/scene/color.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace NUX::CADENGINE {

using position_computation_result_t = std::int32_t;

// Places library anatomies on the prepared teeth of a jaw (one entry per
// tooth position in every input list).
struct positionComputation {
    positionComputation() = default;
    positionComputation(const positionComputation&) = default;
    positionComputation& operator=(const positionComputation&) = default;
    ~positionComputation() = default;

    void set(const std::vector<MESH::EDITING::editMeshNode*>& interfaces,
             const std::vector<MATH::point3<float>>& directions,
             const std::vector<MESH::EDITING::editMeshNode*>& anatomyMeshes, const std::vector<std::uint8_t>& need,
             SYSTEM::callBack* callBack, void* event, std::uint64_t jaw);
    // Places every wanted anatomy (library crown in its own frame: z
    // occlusal, its open border the margin) on its tooth's inner surface: the
    // anatomy's occlusal axis turns against the insertion direction (or, for
    // a tooth without one, along the inner surface's margin-to-centroid
    // direction) and the centre of its margin loop moves onto the centre of
    // the inner surface's margin loop. anatomyTransforms[i] is that pose (row
    // vectors, p * M; identity where nothing was placed), anatomyIDs[i] the
    // anatomy's name, anatomyAngles[i] 0, anatomyFeaturePoints[i] the
    // anatomy's vertices marked in its per-vertex channel
    // "AnatomyFeaturePoints" (value above 0.5; increasing order; empty without
    // the channel). A wanted anatomy without an inner surface (a pontic) is
    // placed between the nearest anatomies placed on inner surfaces on either
    // side, its margin centre on the line through theirs (interpolated by
    // position; beyond the last one, carried on from the two nearest on one
    // side), its occlusal axis against its own insertion direction or else
    // the mean of theirs; without two such anatomies it keeps the identity.
    // result 0 when every wanted anatomy with an inner surface was placed and
    // at least one was, else 1. Signals the done event.
    void exec();

    position_computation_result_t getResult() const { return result; }

private:
    void placePontics(const std::vector<MATH::point3<float>>& margins, const std::vector<MATH::point3<float>>& axes,
                      const std::vector<char>& placed);

public:
    const std::vector<MATH::matrix4<float>>& getAnatomyTransform() const { return anatomyTransforms; }
    const std::vector<float>& getAnatomyAngle() const { return anatomyAngles; }
    const std::vector<std::string>& getAnatomyID() const { return anatomyIDs; }
    const std::vector<std::vector<std::uint32_t>>& getAnatomyFeaturePoints() const { return anatomyFeaturePoints; }

    bool needAnatomy(std::size_t i) const { return i < anatomies.size() && i < needAnatomyFlags.size() && needAnatomyFlags[i] != 0; }
    MESH::EDITING::editMeshNode* getAnatomy(std::size_t i) const { return anatomies[i]; }
    MESH::EDITING::editMeshNode* getInterface(std::size_t i) const { return interfaces[i]; }
    void getInterface(std::size_t i, MESH::EDITING::editMeshNode*& out) const
    {
        out = nullptr;
        if (i < interfaces.size())
            out = interfaces[i];
    }
    bool isInterfaceValid(std::size_t i) const { return i < interfaces.size() && interfaces[i] != nullptr; }
    bool isInsertionDirectionValid(std::size_t i) const
    {
        return i < insertionDirections.size() && insertionDirections[i] != MATH::point3<float>(0, 0, 0);
    }
    bool getInsertionDirection(std::size_t i, MATH::point3<float>& out) const
    {
        if (!isInsertionDirectionValid(i))
            return false;
        out = insertionDirections[i];
        return true;
    }

    std::uint64_t first = 0;
    std::vector<MESH::EDITING::editMeshNode*> interfaces;
    std::vector<MESH::EDITING::editMeshNode*> anatomies;
    std::vector<MATH::point3<float>> insertionDirections;
    std::vector<std::string> anatomyIDs;
    std::vector<float> anatomyAngles;
    std::vector<std::vector<std::uint32_t>> anatomyFeaturePoints;
    std::vector<std::uint8_t> needAnatomyFlags;
    std::vector<MATH::matrix4<float>> anatomyTransforms;
    std::int32_t counter = 1;
    position_computation_result_t result = 1;
    SYSTEM::callBack* progress = nullptr;
    void* event = nullptr;
    std::uint64_t jaw = 0;
    std::uint64_t reserved = 0;
};

// Shapes the base of a pontic (the side that faces the gingiva) onto the
// gum of the scanned jaw.
//
// firstMesh is the pontic, its transform applied; secondMesh the jaw model,
// its transform applied; direction points from the pontic towards the gum.
// Every base vertex is moved along the direction so that the gum lies
// gingivaGap ahead of it on the line through it (a negative gap presses the
// base into the soft tissue by that much); the vertices up to three edge
// rings around the base follow smoothly, the rest stay.
//  - mode 0 (from a library crown): the pontic's open margin is first closed
//    by a cap of rings; the base is every vertex whose normal faces the gum
//    and whose line meets the gum at most baseHeight further than the
//    nearest such vertex's.
//  - any other mode (pressing an adapted pontic): the base is `vertices`;
//    the result keeps the vertex count and order of the input, so its
//    positions can be copied back.
// vertices := the base vertices that met the gum (result indices). The
// result is in the pontic's own frame (its transform undone). state after
// exec: 0 result built; 1 a mesh missing or without faces, or a zero or
// non-finite direction or value; 3 no base vertex over the gum. On 1 and 3
// the result is empty.
struct ponticAdaptionComputation : cadEngineComputation {
    ponticAdaptionComputation() = default;
    ponticAdaptionComputation(const ponticAdaptionComputation&) = default;
    ponticAdaptionComputation& operator=(const ponticAdaptionComputation&) = default;
    ~ponticAdaptionComputation() override = default;

    virtual void exec();
    // Mesh pointers null, direction (0, 1, 0), state 0, list, result and
    // name emptied; baseHeight, mode and gingivaGap stay.
    virtual void clear();
    virtual void set(MESH::EDITING::editMeshNode* first, MESH::EDITING::editMeshNode* second,
                     const MATH::point3<float>& direction);
    const MESH::EDITING::editMeshNode& get() const { return resultMesh; }
    // Marks on `crown` the part the reduction keeps in place: exactly the
    // vertices of the base list (indices within the mesh) become selected,
    // with every face whose corners are all selected; the rest is deselected.
    void updateReductionReferenceSurface(MESH::EDITING::editMeshNode& crown) const;

    MESH::EDITING::editMeshNode* firstMesh = nullptr;
    MESH::EDITING::editMeshNode* secondMesh = nullptr;
    MATH::point3<float> direction{0, 1, 0};
    float baseHeight = 3.0f;
    std::int32_t mode = 0;
    float gingivaGap = 0.0f;
    MESH::EDITING::editMeshNode resultMesh;
    std::vector<std::uint32_t> vertices;
    std::string name;
    std::int32_t state = 2;
};

// The thread an adaption or reduction runs on. A copy never shares the run;
// assigning to or destroying a running one first waits for its end.
class computationThread {
public:
    computationThread() = default;
    computationThread(const computationThread&) {}
    computationThread& operator=(const computationThread&)
    {
        join();
        return *this;
    }
    ~computationThread() { join(); }
    template <typename F> void start(F&& body)
    {
        join();
        thread_ = std::thread(std::forward<F>(body));
    }
    void join()
    {
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }

private:
    std::thread thread_;
};

// Shared by the adaption and the reduction: the material, colour and edge
// length the result is built with.
struct restorationComputationSettings {
    void setMaterialSettings(const MESH::meshInterface::meshMaterialStruct& m) { materialSettings = m; }
    void setColor(const CORE::color& c) { colour = c; }
    void setExpectedEdgeLength(float l) { expectedEdgeLength = l; }

    MESH::meshInterface::meshMaterialStruct materialSettings;
    CORE::color colour;
    float expectedEdgeLength = 0.0f;
};

// Status of the adaption and the reduction after exec().
enum restoration_computation_status_t : std::int32_t {
    RESTORATION_COMPUTATION_DONE = 0,          // result built
    RESTORATION_COMPUTATION_MISSING_INPUT = 1, // a mesh null or without faces, or an invalid amount
    RESTORATION_COMPUTATION_NO_RESULT = 2,     // not run, or the input has no usable margin
};

// Fits a placed library crown onto a prepared tooth's minimum-thickness
// shell (the open outer surface of the thinnest admissible crown, outward,
// its border the crown's outer margin).
//
// init(crown, shell, collision, featurePoints): the crown with its placement
// as its transform; collision may equal the shell and is used the same way.
// exec: the crown's margin region is drawn onto the shell's margin azimuth by
// azimuth about the occlusal axis (`direction`, or from the shell's margin
// towards its centroid when zero), fading out over the lower part of the
// crown so the occlusal anatomy keeps its shape; vertices left inside the
// shell are pushed onto it and relaxed; finally a strip joins the crown's
// border to the shell's margin loop. The result (world frame, identity
// transform) is an open, outward, manifold surface whose border lies exactly
// on the shell's margin, so it closes with the crown's inner surface and
// border band; the crown's vertex indices (and so feature points) stay
// valid. The input meshes are not changed.
class adaptionComputation : public cadEngineComputation, public restorationComputationSettings {
public:
    virtual void exec();
    // Stores the meshes and vertex list; false when a mesh is null.
    bool init(const MESH::EDITING::editMeshNode* a, const MESH::EDITING::editMeshNode* b,
              const MESH::EDITING::editMeshNode* c, const std::vector<unsigned>& vertices);
    const MESH::EDITING::editMeshNode& get() const { return result_; }
    restoration_computation_status_t getStatus() const { return status_; }

    MATH::point3<float> direction{0, 0, 0};
    std::string name;

private:
    void onComputeAdaption();

    const MESH::EDITING::editMeshNode* inputs_[3] = {nullptr, nullptr, nullptr};
    std::vector<unsigned> vertices_;
    MESH::EDITING::editMeshNode result_;
    restoration_computation_status_t status_ = RESTORATION_COMPUTATION_NO_RESULT;
    computationThread run_; // last: joined before the rest is destroyed
};

// Shrinks an adapted crown or pontic inwards by `amount`, keeping its
// margin: every vertex moves along the smoothed inward normal in small steps
// to the full amount, fading to nothing within max(1, 2 amount) of the fixed
// vertices (the border and the kept vertices of init's list) along the
// surface. With a reference (the minimum-thickness shell) no vertex ends
// inside it. Where the shrunk surface would cross itself (or the inner side
// it closes with), the depth there is held to most of the surface's medial
// radius, then lessened until nothing crosses. The result (world frame) keeps
// the mesh's vertices, faces and border exactly; an amount of 0 gives the
// crown as it is. direction and mode
// are carried for the callers; the reduction follows the surface normals.
class reductionComputation : public cadEngineComputation, public restorationComputationSettings {
public:
    virtual void exec();
    bool init(const MESH::EDITING::editMeshNode* mesh, const std::vector<unsigned>& vertices);
    bool init(const MESH::EDITING::editMeshNode* mesh, const MESH::EDITING::editMeshNode* reference,
              const std::vector<unsigned>& vertices);
    // The inner surface and border band the crown closes with (after init,
    // which forgets them): the shrink is then held where it would make the
    // closed crown cross itself. Either may be null.
    void setInnerSide(const MESH::EDITING::editMeshNode* interfaceMesh, const MESH::EDITING::editMeshNode* border);
    const MESH::EDITING::editMeshNode& get() const { return result_; }
    restoration_computation_status_t getStatus() const { return status_; }

    MATH::point3<float> direction{0, 0, 0};
    float amount = 0.0f;
    std::int32_t mode = 0;
    std::string name;

private:
    void onComputeReduction();

    const MESH::EDITING::editMeshNode* inputs_[2] = {nullptr, nullptr};
    const MESH::EDITING::editMeshNode* innerSide_[2] = {nullptr, nullptr};
    std::vector<unsigned> vertices_;
    MESH::EDITING::editMeshNode result_;
    restoration_computation_status_t status_ = RESTORATION_COMPUTATION_NO_RESULT;
    computationThread run_; // last: joined before the rest is destroyed
};

} // namespace NUX::CADENGINE
