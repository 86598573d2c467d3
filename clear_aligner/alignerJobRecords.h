// The records that carry one aligner computation from the page to the
// geometry and back: one input mesh of the shrink-wrap and shelling
// (shrinkWrappingInputDescriptor), the core's own parameters
// (clearAlignerComputation3), the whole input and result of one computation
// (testClearAligner) and one job of the aligner page's dispatcher
// (alignerConstructionType). Both the program and the aligner library build
// and copy them, so the member order is fixed.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "platform/os/osTypes.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::CADENGINE {

struct shrinkWrappingInputDescriptor {
    shrinkWrappingInputDescriptor() = default;
    shrinkWrappingInputDescriptor(const shrinkWrappingInputDescriptor&) = default;
    shrinkWrappingInputDescriptor& operator=(const shrinkWrappingInputDescriptor&) = default;
    virtual ~shrinkWrappingInputDescriptor() = default;
    // No mesh, zero direction and offset, no vertex offsets, model kind (1, 0).
    virtual void reset();
    // Sets inputType (low half) and inputSubType (high half) from one word.
    void setTypeWord(std::uint64_t word);

    MESH::EDITING::editMeshNode* mesh = nullptr; // not owned
    MATH::point3<float> direction{0, 0, 0};
    std::vector<float> vertexOffsets;
    float auxOffset = 0;
    // 1 model (and parts passed like it), 0 auxiliary part, 4 approximated by balls.
    std::int32_t inputType = 1;
    // 0; 1 part closed by its mirror image; 2 part of scene mesh type 18.
    std::int32_t inputSubType = 0;
};

} // namespace NUX::CADENGINE

namespace NUX::ORTHOENGINE {

struct clearAlignerComputation3 {
    clearAlignerComputation3() = default;
    clearAlignerComputation3(const clearAlignerComputation3&) = default;
    clearAlignerComputation3& operator=(const clearAlignerComputation3&) = default;
    virtual ~clearAlignerComputation3() = default;

    // 0 aligner, 1 bracket template with windows, 3 bracket template, 2 jig template.
    std::uint32_t alignerType = 0;
    bool debugOutput = false;
    NUX::wstring debugFolder;
    std::uint32_t spareValue = 0;
    NUX::wstring label;
    SYSTEM::callBack* progress = nullptr;
    std::uint32_t progressBase = 0;
    // The model as drawn (before undercut removal), which the aligner's inner
    // side clears on its faces; none: the first input's mesh.
    const MESH::EDITING::editMeshNode* unblockedModel = nullptr;

    // The core of one aligner computation: the inputs shrink-wrapped at
    // offsetFromModel (step by quality: 2.0 good, 1.1 best, 2.5 otherwise),
    // then shelled to `thickness` (alignerType 0, 1, 3) or built into a jig
    // template (alignerType 2). result := the closed solid. Returns 0, or
    // non-zero with result emptied when nothing could be built: 1 the wrap
    // failed, 2 the shelling failed, 3 the jig template is empty, 4 the
    // pocket of an auxiliary part could not be carved (failure, when given,
    // names the part), 5 the trim line does not cut the wrap, 6 the shell
    // (alignerType 0, 1, 3) lies farther than 10 mm from part of the trim
    // line: it covers only part of what the line encloses. Progress runs from progressBase to 100: the core's
    // own steps (20 after the wrap, 24 to 99 for the shelling, 55, 66 to 99
    // and 99 for a jig) are taken as shares of that stretch.
    // How many face centres of `part` lie inside `model` deeper than `depth`
    // (mm): the line from the centre against `direction` (the insertion
    // direction) crosses the model an odd number of times and no model
    // triangle comes nearer than `depth`. The model may be open at its base.
    static std::size_t samplesInsideModel(const MESH::editMesh& part, const MESH::editMesh& model,
                                          const MATH::point3<float>& direction, double depth);

    std::int32_t computeAlignerCore(const std::vector<CADENGINE::shrinkWrappingInputDescriptor>& inputs,
                                    const MESH::EDITING::editMeshNode& model,
                                    const MESH::EDITING::MODIFIER::polylineDescriptor& trimLine,
                                    unsigned seedFace, const MATH::point3<float>& direction,
                                    bool removeUndercutsInWrap, float thickness, float offsetFromModel,
                                    std::int32_t quality, MESH::EDITING::editMeshNode& result,
                                    std::string* failure = nullptr) const;
};

} // namespace NUX::ORTHOENGINE

// The whole input of one aligner computation with its result.
struct testClearAligner {
    using editMeshNode = NUX::MESH::EDITING::editMeshNode;
    using polyline = NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
    using point = NUX::MATH::point3<float>;

    testClearAligner() = default;
    testClearAligner(const testClearAligner&) = default;
    testClearAligner& operator=(const testClearAligner&) = default;
    virtual ~testClearAligner() = default;

    // Empties the inputs and the result and restores the per-job defaults;
    // keeps alignerType, label, debugOutput, debugFolder, computation and
    // undercutMode.
    void reset();
    // reset, then takes the job's inputs (the meshes are not owned).
    void assignInputs(const std::vector<editMeshNode*>& inputMeshes,
                      const std::vector<std::uint64_t>& inputTypes, const polyline& trimLine,
                      std::int32_t seedFace, const std::vector<point>& directions, bool removeUndercuts,
                      float thickness, float offsetAuxGeom, std::int32_t quality, float offsetFromModel,
                      float milling, NUX::SYSTEM::callBack* progress);
    editMeshNode& getResult() { return result; }
    // Runs the computation on the calling thread: prepares the model (border
    // clean-up, undercut removal with undercutMode 0, mill compensation with
    // milling), runs the core and cleans and compacts result. resultCode
    // becomes 0 (done, or nothing to compute for an empty input or direction
    // list), 2 (undercut removal failed) or 3 (the core failed); result is
    // empty unless the code is 0. Progress 0, 3, 7, 21, 27, the core's, 100.
    // doneEvent, when set, is the address of a NUX::OS::event and is set at
    // the end.
    void computeOneAligner();

    std::uint32_t alignerType = 0;
    NUX::wstring label;
    bool debugOutput = false;
    NUX::wstring debugFolder;
    NUX::ORTHOENGINE::clearAlignerComputation3 computation;
    std::string narrowLabel;
    std::uint64_t doneEvent = 0; // event handle, signalled when the computation ends
    bool removeUndercuts = false;
    std::uint64_t spareWord = 0;
    NUX::SYSTEM::callBack* progress = nullptr;
    std::vector<editMeshNode*> inputMeshes; // first: the model; not owned
    std::vector<std::uint64_t> inputTypes;  // inputType low half, inputSubType high half
    float thickness = 0.5f;
    float offsetAuxGeom = 0.1f;
    float offsetFromModel = 0;
    float milling = 0;
    std::int32_t quality = 0;
    std::int32_t seedFace = INT_MAX;
    std::vector<point> directions; // first: the insertion direction
    polyline trimLine;
    editMeshNode result;
    // 0 done, 1 reserved, 2 undercut removal failed, 3 core failed, 4 not computed.
    std::int32_t resultCode = 4;
    // Why the job failed, for the user (empty unless resultCode is 2 or 3).
    std::string failure;
    // 0 undercuts removed before wrapping, 1 by the wrap, other: neither.
    std::int32_t undercutMode = 0;
};

namespace NUX::CLEAR_ALIGNER {

// One job of the aligner page: the computation plus the dispatcher's
// bookkeeping. It owns ownedMeshes and deletes them with itself; a copy gets
// copies of those meshes (no two jobs own one mesh), a move takes them over.
struct alignerConstructionType {
    alignerConstructionType() = default;
    alignerConstructionType(const alignerConstructionType& other);
    alignerConstructionType(alignerConstructionType&& other) noexcept;
    alignerConstructionType& operator=(const alignerConstructionType& other);
    alignerConstructionType& operator=(alignerConstructionType&& other) noexcept;
    virtual ~alignerConstructionType();

    testClearAligner aligner;
    std::int64_t modelIndex = -1;
    std::uint64_t slotEvent = 0;
    std::vector<MESH::EDITING::editMeshNode*> ownedMeshes;
    bool skip = false;
};

} // namespace NUX::CLEAR_ALIGNER
