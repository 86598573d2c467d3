/*
 * Clears and fills the input records of an aligner job, and copies, moves and frees the meshes the
 * job owns. Ownership lies in ownedMeshes alone; aligner.inputMeshes may point at the same
 * objects, so both lists have to stay in step when a job is copied or moved.
 */
#include "clear_aligner/alignerJobRecords.h"

#include <utility>

namespace NUX::CADENGINE {

void shrinkWrappingInputDescriptor::reset()
{
    auxOffset = 0;
    direction = MATH::point3<float>(0, 0, 0);
    mesh = nullptr;
    // Swapping with an empty vector gives up the old storage, which clear() would keep.
    std::vector<float>().swap(vertexOffsets);
    inputType = 1;
    inputSubType = 0;
}

void shrinkWrappingInputDescriptor::setTypeWord(std::uint64_t word)
{
    // The low half is the type and the high half the subtype: 0x0000000200000001 gives type 1,
    // subtype 2.
    inputType = std::int32_t(std::uint32_t(word & 0xFFFFFFFFu));
    inputSubType = std::int32_t(std::uint32_t(word >> 32));
}

} // namespace NUX::CADENGINE

void testClearAligner::reset()
{
    inputMeshes.clear();
    inputTypes.clear();
    directions.clear();
    result.clear();
    trimLine.clear();
    seedFace = INT_MAX;
    narrowLabel.clear();
    thickness = 0.5f;
    doneEvent = 0;
    offsetAuxGeom = 0.1f;
    offsetFromModel = 0;
    quality = 0;
    spareWord = 0;
    progress = nullptr;
    removeUndercuts = false;
    // Inputs alone do not make a success: until another code is set the job counts as failed,
    // since alignerDispatch reports codes 1 to 4 and takes over only results with code 0.
    resultCode = 4;
    failure.clear();
}

void testClearAligner::assignInputs(const std::vector<editMeshNode*>& inputMeshes_,
                                    const std::vector<std::uint64_t>& inputTypes_, const polyline& trimLine_,
                                    std::int32_t seedFace_, const std::vector<point>& directions_,
                                    bool removeUndercuts_, float thickness_, float offsetAuxGeom_,
                                    std::int32_t quality_, float offsetFromModel_, float milling_,
                                    NUX::SYSTEM::callBack* progress_)
{
    // Runs before the copies, so the list arguments must not be this object's own members. It
    // leaves alignerType and debugOutput alone, so fillAlignerJob can set them beforehand.
    reset();
    inputMeshes = inputMeshes_;
    inputTypes = inputTypes_;
    trimLine = trimLine_;
    seedFace = seedFace_;
    directions = directions_;
    removeUndercuts = removeUndercuts_;
    thickness = thickness_;
    offsetAuxGeom = offsetAuxGeom_;
    quality = quality_;
    offsetFromModel = offsetFromModel_;
    milling = milling_;
    progress = progress_;
    narrowLabel.clear();
    computation.spareValue = 0;
    doneEvent = 0;
    spareWord = 0;
}

namespace NUX::CLEAR_ALIGNER {

alignerConstructionType::alignerConstructionType(const alignerConstructionType& other)
    : aligner(other.aligner), modelIndex(other.modelIndex), slotEvent(other.slotEvent), skip(other.skip)
{
    ownedMeshes.reserve(other.ownedMeshes.size());
    for (const MESH::EDITING::editMeshNode* m : other.ownedMeshes)
        ownedMeshes.push_back(m != nullptr ? new MESH::EDITING::editMeshNode(*m) : nullptr);
    // The copy's inputs are its own copies of the meshes the original owns.
    for (auto*& input : aligner.inputMeshes)
        for (std::size_t i = 0; i < other.ownedMeshes.size(); ++i)
            if (input != nullptr && input == other.ownedMeshes[i]) {
                // Otherwise the copy would point at meshes that the original deletes. Inputs the
                // original does not own stay shared.
                input = ownedMeshes[i];
                break;
            }
}

// The meshes keep their addresses, so the moved input pointers need no adjusting.
alignerConstructionType::alignerConstructionType(alignerConstructionType&& other) noexcept
    : aligner(std::move(other.aligner)), modelIndex(other.modelIndex), slotEvent(other.slotEvent),
      ownedMeshes(std::move(other.ownedMeshes)), skip(other.skip)
{
    other.ownedMeshes.clear();
}

alignerConstructionType& alignerConstructionType::operator=(const alignerConstructionType& other)
{
    if (this != &other) {
        // The whole copy is built first, so a failed allocation leaves this job unchanged; the
        // move then frees the old meshes.
        alignerConstructionType copy(other);
        *this = std::move(copy);
    }
    return *this;
}

alignerConstructionType& alignerConstructionType::operator=(alignerConstructionType&& other) noexcept
{
    // Moving a job onto itself would otherwise delete the meshes it has to keep.
    if (this != &other) {
        for (auto* m : ownedMeshes)
            delete m;
        aligner = std::move(other.aligner);
        modelIndex = other.modelIndex;
        slotEvent = other.slotEvent;
        ownedMeshes = std::move(other.ownedMeshes);
        // The source's destructor deletes whatever it still lists, so its list must end up empty.
        other.ownedMeshes.clear();
        skip = other.skip;
    }
    return *this;
}

alignerConstructionType::~alignerConstructionType()
{
    for (auto* m : ownedMeshes)
        delete m;
    ownedMeshes.clear();
}

} // namespace NUX::CLEAR_ALIGNER
