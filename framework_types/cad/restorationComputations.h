// Set-up records of the framework computations behind the restoration
// designer's placement, adaption and shrinking steps: what the steps pass in,
// the results they read back and the accessors and validity tests over them.
//
// The adaption and reduction algorithms themselves are not part of this
// build: their exec() leaves the result mesh empty, prints one diagnostic
// line and signals the done event, so a step sees "no result" and never a
// fabricated one. The placement is a rigid alignment (see exec).
#pragma once

#include "framework_types/cad/cadEngineComputation.h"

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/meshInterface.h"
#include "engine_types/scene/color.h"

#include <cstdint>
#include <string>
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
    // anatomy's name, anatomyAngles[i] 0. result 0 when every wanted anatomy
    // with an inner surface was placed and at least one was, else 1. Signals
    // the done event.
    void exec();

    position_computation_result_t getResult() const { return result; }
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

// Presses a pontic onto the gingiva.
struct ponticAdaptionComputation : cadEngineComputation {
    ponticAdaptionComputation() = default;
    ponticAdaptionComputation(const ponticAdaptionComputation&) = default;
    ponticAdaptionComputation& operator=(const ponticAdaptionComputation&) = default;
    ~ponticAdaptionComputation() override = default;

    virtual void exec();
    // Mesh pointers null, direction (0, 1, 0), state 0, list, result and
    // name emptied; the gap and the two counts stay.
    virtual void clear();
    virtual void set(MESH::EDITING::editMeshNode* first, MESH::EDITING::editMeshNode* second,
                     const MATH::point3<float>& direction);
    const MESH::EDITING::editMeshNode& get() const { return resultMesh; }

    MESH::EDITING::editMeshNode* firstMesh = nullptr;
    MESH::EDITING::editMeshNode* secondMesh = nullptr;
    MATH::point3<float> direction{0, 1, 0};
    float gap = 3.0f;
    std::int32_t countA = 0;
    std::int32_t countB = 0;
    MESH::EDITING::editMeshNode resultMesh;
    std::vector<std::uint32_t> vertices;
    std::string name;
    std::int32_t state = 0;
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

// Adapts a library crown to its inner surface.
class adaptionComputation : public cadEngineComputation, public restorationComputationSettings {
public:
    virtual void exec();
    // Stores the meshes and vertex list; false when a mesh is null.
    bool init(const MESH::EDITING::editMeshNode* a, const MESH::EDITING::editMeshNode* b,
              const MESH::EDITING::editMeshNode* c, const std::vector<unsigned>& vertices);
    const MESH::EDITING::editMeshNode& get() const { return result_; }

private:
    const MESH::EDITING::editMeshNode* inputs_[3] = {nullptr, nullptr, nullptr};
    std::vector<unsigned> vertices_;
    MESH::EDITING::editMeshNode result_;
};

// Shrinks a crown or reduced pontic.
class reductionComputation : public cadEngineComputation, public restorationComputationSettings {
public:
    virtual void exec();
    bool init(const MESH::EDITING::editMeshNode* mesh, const std::vector<unsigned>& vertices);
    bool init(const MESH::EDITING::editMeshNode* mesh, const MESH::EDITING::editMeshNode* reference,
              const std::vector<unsigned>& vertices);
    const MESH::EDITING::editMeshNode& get() const { return result_; }

private:
    const MESH::EDITING::editMeshNode* inputs_[2] = {nullptr, nullptr};
    std::vector<unsigned> vertices_;
    MESH::EDITING::editMeshNode result_;
};

} // namespace NUX::CADENGINE
