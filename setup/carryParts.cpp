/*
 * Copies the attachments, brackets, jigs and bracket keys of each setup position into the jaw's
 * time line, and rebuilds the keys with parallel jobs. Both carry functions walk the modifier's
 * positions in order and append one entry per position, even where the modifier has no layer, so
 * entries of one run stay aligned across the lists. They copy meshes and placements rather than
 * link to them, so keys must be rebuilt before carryBrackets runs for the time line to show them.
 * Calling a carry function twice appends a second set, since neither clears the lists.
 */
#include "setup/carryParts.h"

#include "attachments/bracketModifierInterface.h"
#include "engine_types/system/delegate.h"
#include "setup/setupDescriptor.h"
#include "setup/timeLineDescriptor.h"
#include "setup/virtualSetupDescriptor.h"
#include "setup/virtualSetupModifier.h"

#include <iterator>
#include <memory>
#include <vector>

using NUX::MESH::EDITING::editMeshNode;

namespace {

constexpr int toothCount = 16;

// A carried copy is drawn as a plain surface.
void prepareCopy(editMeshNode& mesh)
{
    mesh.setRenderFlags(NUX::MESH::meshInterface::RENDER_FACES);
    mesh.setRenderMode(NUX::MESH::meshInterface::MESH_SHADING_FLAT);
}

// The record's placement, axis and tooth and a copy of `mesh` (none: an
// empty model).
void carry(layerAttachmentDescriptorInterface& target, const attachmentDescriptor& part, const editMeshNode* mesh)
{
    // A negative Index wraps here: -1 is stored as 4294967295.
    target.ToothIndex = static_cast<std::uint32_t>(part.Index);
    part.getPlacementMatrix(target.matrix);
    target.upperAxis = part.referenceDirection;
    if (mesh != nullptr) target.model[0] = *mesh;
    // Must follow the assignment, because copying a mesh also brings over the source's render mode
    // and flags.
    prepareCopy(target.model[0]);
}

void keyWorker(void*, NUX::SYSTEM::argument a1, NUX::SYSTEM::argument, NUX::SYSTEM::argument, NUX::SYSTEM::argument,
               NUX::SYSTEM::argument)
{
    // The first argument is the queued job's address, so only bracketKeyJob objects may go into a
    // queue that uses this worker.
    if (auto* task = reinterpret_cast<bracketKeyJob*>(a1)) task->run();
}

} // namespace

void bracketKeyJob::run()
{
    if (modifier == nullptr || bracket == nullptr || key == nullptr || tooth == nullptr) return;
    modifier->computeBracketKey(*bracket, *key, *tooth);
    // Set after the computation, so the key ends with the bracket's axis whatever the call left
    // there.
    key->referenceDirection = bracket->referenceDirection;
}

void carryAttachments(applicationInterface*, setupDescriptor& setup, virtualSetupModifier& modifier)
{
    const std::uint64_t count = modifier.getPositionCount();
    auto& lists = setup.timeLine.layerAttachments;
    lists.reserve(lists.size() + count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Appended before the null check: a position without a layer keeps an empty entry, and
        // entry indices still follow positions.
        auto& entry = lists.emplace_back();
        const vsLayerDescriptor* layer = modifier.layerAt(i);
        if (layer == nullptr) continue;
        for (const attachmentDescriptor& a : layer->attachments) {
            // Skipping a part shifts those after it, so an index in the entry need not match the
            // index in the layer's list.
            if (!a.mesh || a.mesh->fn() == 0) continue;
            auto& carried = entry.emplace_back();
            carry(carried, a, a.mesh.get());
            // carry() does not set Negative, so it is copied separately for attachments.
            carried.Negative = a.Negative;
        }
    }
}

void carryBrackets(applicationInterface*, setupDescriptor& setup, virtualSetupModifier& modifier)
{
    const std::uint64_t count = modifier.getPositionCount();
    auto& timeLine = setup.timeLine;
    timeLine.layerBrackets.reserve(timeLine.layerBrackets.size() + count);
    timeLine.layerBracketJigs.reserve(timeLine.layerBracketJigs.size() + count);
    timeLine.layerBracketJigsAux.reserve(timeLine.layerBracketJigsAux.size() + count);
    // Stands in for a missing layer, so that position still gets its 16 records in each list.
    static const vsLayerDescriptor emptyLayer;
    for (std::uint64_t i = 0; i < count; ++i) {
        const vsLayerDescriptor* found = modifier.layerAt(i);
        const vsLayerDescriptor& layer = found != nullptr ? *found : emptyLayer;
        auto& brackets = timeLine.layerBrackets.emplace_back();
        auto& jigs = timeLine.layerBracketJigs.emplace_back();
        auto& auxJigs = timeLine.layerBracketJigsAux.emplace_back();
        brackets.reserve(toothCount);
        jigs.reserve(toothCount);
        auxJigs.reserve(toothCount);
        for (int t = 0; t < toothCount; ++t) {
            const bracketDescriptor& b = layer.brackets[static_cast<std::size_t>(t)];
            carry(brackets.emplace_back(), b, b.mesh.get());
            // Jigs have no placement of their own here; they take the matrix, axis and tooth of
            // the bracket in the same slot.
            carry(jigs.emplace_back(), b, &layer.jigModels[static_cast<std::size_t>(t)]);
            carry(auxJigs.emplace_back(), b, &layer.jigAuxModels[static_cast<std::size_t>(t)]);
        }
    }
    timeLine.layerBracketKeys.reserve(timeLine.layerBracketKeys.size() + count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const vsLayerDescriptor* found = modifier.layerAt(i);
        const vsLayerDescriptor& layer = found != nullptr ? *found : emptyLayer;
        auto& keys = timeLine.layerBracketKeys.emplace_back();
        keys.reserve(toothCount);
        for (int t = 0; t < toothCount; ++t) {
            const bracketDescriptor& k = layer.bracketKeys[static_cast<std::size_t>(t)];
            carry(keys.emplace_back(), k, k.mesh.get());
        }
    }
}

void rebuildBracketKeys(setupDescriptor& setup, virtualSetupModifier& modifier)
{
    auto& seg = setup.segmentation;
    auto& layers = setup.virtualSetup.layers;
    jawToothMeshes teeth;
    for (int t = 0; t < toothCount; ++t) {
        teeth.teeth[static_cast<std::size_t>(t)] = seg.teeth[t].fn() > 0 ? &seg.teeth[t] : nullptr;
        teeth.replacements[static_cast<std::size_t>(t)] =
            seg.extractionPlugs[t].fn() > 0 ? &seg.extractionPlugs[t] : nullptr;
    }
    std::vector<layerToothMeshes> perLayer;
    perLayer.reserve(layers.size());
    for (auto& layer : layers) {
        auto& meshes = perLayer.emplace_back();
        for (int t = 0; t < toothCount; ++t) {
            // The size test comes first because a layer may hold fewer than 16 tooth models; a
            // missing or faceless one is passed as null.
            meshes.teeth[static_cast<std::size_t>(t)] =
                layer.teethModels.size() > static_cast<std::size_t>(t) && layer.teethModels[t].fn() > 0
                    ? &layer.teethModels[t]
                    : nullptr;
            meshes.flags[static_cast<std::size_t>(t)] = layer.toothExtracted[static_cast<std::size_t>(t)] ? 1 : 0;
        }
    }
    // Declared before the job queue and so destroyed after it, as the delegate and every job hold
    // its raw address.
    auto brackets = std::make_unique<bracketModifierInterface>();
    // Runs before any job is queued, so the keys are computed from the refitted brackets.
    brackets->refitBracketsOfAllLayers(modifier, teeth, &perLayer);

    NUX::SYSTEM::threadJob jobs;
    // A delegate without an object is empty: the key geometry is its object.
    jobs.worker =
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate(brackets.get(), &keyWorker));
    const std::uint64_t count = modifier.getPositionCount();
    for (std::uint64_t i = 0; i < count; ++i) {
        vsLayerDescriptor* layer = modifier.layerAt(i);
        if (layer == nullptr) continue;
        // Position 0 has no layer of its own here and uses the segmented teeth; position i uses
        // layer i - 1, so position 3 reads layer 2.
        const vsLayerDescriptor* own =
            (i > 0 && !layers.empty() && i - 1 < layers.size())
                ? &*std::next(layers.begin(), static_cast<std::ptrdiff_t>(i - 1))
                : nullptr;
        for (int t = 0; t < toothCount; ++t) {
            bracketDescriptor& key = layer->bracketKeys[static_cast<std::size_t>(t)];
            // Reset before any of the skips below, so a slot that gets no job does not keep an
            // earlier key.
            key.onNew();
            const bracketDescriptor& bracket = layer->brackets[static_cast<std::size_t>(t)];
            if (!bracket.isValid()) continue;
            const int tooth = bracket.Index;
            // The tooth comes from the bracket's Index, not from slot t, so it is range-checked
            // before it subscripts the 16 teeth.
            if (tooth < 0 || tooth >= toothCount) continue;
            const editMeshNode* mesh = &seg.teeth[tooth];
            if (own != nullptr) {
                if (own->toothExtracted[static_cast<std::size_t>(tooth)]) continue;
                mesh = &own->teethModels[tooth];
            }
            if (!key.mesh) key.mesh = std::make_unique<editMeshNode>();
            // Jobs keep raw pointers to the bracket, key and tooth mesh, so their containers must
            // not be resized until the jobs have run. Each job has its own key, but all share one
            // modifier object.
            jobs.addJob(new bracketKeyJob(brackets.get(), &bracket, &key, mesh));
        }
    }
    if (jobs.getJobCount() > 0) jobs.execute(true);
}
