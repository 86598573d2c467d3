/*
 * Keeps the treatment positions of a jaw as a list of layers plus its 3D labels, and answers
 * questions about them: do the layers move teeth, where do brackets sit, which mesh shows a tooth.
 * Lookups go through layer(), which turns a position number into a list element. The validity code
 * is built from everyLayerMoves and getBracketLayers. Tooth models form a chain: rebuildLayer
 * clones the models of the layer before and repeats the layer's own IPR cuts, so layers must be
 * rebuilt in ascending order. XML reading and writing delegate the details to the layer and label
 * types.
 */
#include "setup/virtualSetupDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/iprCut.h"

#include <array>
#include <cmath>
#include <iterator>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;
using NUX::MATH::matrix4;

namespace {

constexpr int toothCount = vsLayerDescriptor::toothCount;

// The unsigned parameter needs no lower bound check; a negative index converted to it becomes a
// huge value and is rejected.
bool inRange(std::uint32_t tooth)
{
    return tooth < static_cast<std::uint32_t>(toothCount);
}

} // namespace

// Position numbers start at 1 in the list, so with three layers n = 3 gives the last one, while 0
// and 4 give null. The walk is linear because the container is a list; the pointer stays valid
// until that layer is erased.
vsLayerDescriptor* virtualSetupDescriptor::layer(std::size_t n)
{
    if (n == 0 || n > layers.size())
        return nullptr;
    return &*std::next(layers.begin(), static_cast<std::ptrdiff_t>(n - 1));
}

const vsLayerDescriptor* virtualSetupDescriptor::layer(std::size_t n) const
{
    return const_cast<virtualSetupDescriptor*>(this)->layer(n);
}

// Order matters: labels and layers are compared pairwise by list position. The size check comes
// first because the loops test only the end of this object's lists.
bool virtualSetupDescriptor::isEqual(const virtualSetupDescriptor& other) const
{
    if (labels.size() != other.labels.size() || layers.size() != other.layers.size())
        return false;
    for (auto a = labels.begin(), b = other.labels.begin(); a != labels.end(); ++a, ++b)
        if (!a->isEqual(*b))
            return false;
    for (auto a = layers.begin(), b = other.layers.begin(); a != layers.end(); ++a, ++b)
        if (!a->isEqual(*b))
            return false;
    return true;
}

// Compares the matrices of a layer with those of the layer directly before it; the first layer is
// compared with identity matrices. The scan stops at the first layer that stands still, so index
// names the earliest one. An empty list returns false with index -1, which tells it apart from a
// still layer.
bool virtualSetupDescriptor::everyLayerMoves(std::int64_t& index) const
{
    index = -1;
    if (layers.empty())
        return false;
    std::array<matrix4<float>, toothCount> previous;
    previous.fill(matrix4<float>(true));
    std::int64_t position = 0;
    for (const vsLayerDescriptor& l : layers) {
        std::array<matrix4<float>, toothCount> current;
        bool same = true;
        for (int t = 0; t < toothCount; ++t) {
            // The matrix is stored for every tooth even after a difference was found, because the
            // whole array becomes the reference for the next layer. Only the element comparison
            // below stops early.
            current[t] = l.toothStates[t].getCurrentMatrix();
            for (int e = 0; e < 16 && same; ++e)
                same = std::fabs(current[t].m[e] - previous[t].m[e]) <= 1e-4f;
        }
        // One element of one tooth differing by more than the tolerance is enough to count as
        // movement. A shift of 0.00005 per layer is seen as no movement, however many layers add
        // up, since the reference is always the neighbour.
        if (same) {
            index = position;
            return false;
        }
        previous = current;
        ++position;
    }
    return true;
}

bool virtualSetupDescriptor::everyLayerMoves() const
{
    std::int64_t index = -1;
    return everyLayerMoves(index);
}

// The results are zero-based list positions, so a bracket on the first layer yields 0, which is
// position number 1 for layer().
bool virtualSetupDescriptor::getBracketLayers(std::vector<std::uint64_t>& out) const
{
    out.clear();
    if (layers.empty())
        return false;
    std::uint64_t position = 0;
    for (const vsLayerDescriptor& l : layers) {
        if (l.hasValidBracket())
            out.push_back(position);
        ++position;
    }
    return !out.empty();
}

bool virtualSetupDescriptor::hasBrackets() const
{
    std::vector<std::uint64_t> positions;
    return getBracketLayers(positions);
}

// Brackets make a setup valid even when a layer stands still. With two layers of which the second
// repeats the first, the code is 1 and the result false without brackets, but 3 and true with one
// valid bracket.
bool virtualSetupDescriptor::getState(std::int32_t& code, std::int32_t& layerIndex) const
{
    layerIndex = -1;
    if (layers.empty()) {
        code = 0;
        return false;
    }
    const bool moves = everyLayerMoves();
    const bool brackets = hasBrackets();
    if (!brackets) {
        code = moves ? 2 : 1;
        return moves;
    }
    code = moves ? 4 : 3;
    return true;
}

bool virtualSetupDescriptor::getState(std::int32_t& code) const
{
    std::int32_t index = -1;
    return getState(code, index);
}

// Copying onto itself has to stop here: the loops would otherwise append to the lists they are
// walking. The file list is passed on to the layers only, labels do not use it.
void virtualSetupDescriptor::copyTo(virtualSetupDescriptor& target, std::vector<NUX::wstring>& files) const
{
    if (&target == this)
        return;
    target.clear();
    for (const label3dDescriptor& l : labels)
        l.copyTo(target.labels.emplace_back());
    for (const vsLayerDescriptor& l : layers)
        l.copyTo(target.layers.emplace_back(), files);
}

// The label group is written even when there are no labels. Layers are written in list order, and
// that order is their numbering when the setup is read back. The result reports only whether there
// was a parent to write to.
bool virtualSetupDescriptor::saveAsChild(std::uint32_t jaw, xmlNode* parent, NUX::SYSTEM::callBack* progress) const
{
    if (parent == nullptr)
        return false;
    xmlElement* setup = xmlElement("VirtualSetup").connect(parent, true);
    xmlElement* group = xmlElement("Label").connect(setup, true);
    for (const label3dDescriptor& l : labels)
        l.saveAsChild(group, "Label3dDescriptor");
    for (const vsLayerDescriptor& l : layers)
        l.saveAsChild(setup, jaw, progress);
    return true;
}

// Old content is dropped before the search, so a null node or one without a setup leaves an empty
// object rather than the previous data. Elements with other names are skipped.
bool virtualSetupDescriptor::openFromXML(const xmlNode* node, const std::vector<int>& remapping)
{
    onNew();
    const xmlElement* setup = node != nullptr ? node->findNode(std::string("VirtualSetup")) : nullptr;
    if (setup == nullptr)
        return true;
    for (int i = 0; i < setup->getSlavesCount(); ++i) {
        const xmlNode* child = setup->getSlaveAtIndex(i);
        if (child->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        // The downcast relies on the node type check above; text or comment nodes must not reach
        // it.
        const auto& element = static_cast<const xmlElement&>(*child);
        if (element.getValue() == "LayerDescriptor") {
            layers.emplace_back().openFromXML(element, remapping);
        } else if (element.getValue() == "Label") {
            for (int j = 0; j < element.getSlavesCount(); ++j) {
                const xmlNode* item = element.getSlaveAtIndex(j);
                if (item->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
                    continue;
                label3dDescriptor& label = labels.emplace_back();
                // The label is read in place in the list, so one that fails to read has to be
                // taken out again.
                if (!label.openFromXML(const_cast<xmlElement&>(static_cast<const xmlElement&>(*item)))) {
                    labels.pop_back();
                    continue;
                }
                // An empty table means the indices are already current. Otherwise the stored index
                // selects the new tooth: with remapping[3] = 5 a label on 3 moves to 5, and with
                // remapping[3] = -1 it stays on 3.
                if (!remapping.empty()) {
                    const int stored = label.Index;
                    const bool known = stored >= 0 && static_cast<std::size_t>(stored) < remapping.size() &&
                                       remapping[static_cast<std::size_t>(stored)] >= 0 &&
                                       remapping[static_cast<std::size_t>(stored)] < toothCount;
                    // A label on a tooth the remapping does not place stays where it was.
                    if (known)
                        label.Index = remapping[static_cast<std::size_t>(stored)];
                }
            }
        }
    }
    return true;
}

// Returns a reference into the layer, the segmentation or the shared empty node, so it must not be
// kept beyond the life of its owner. An extracted tooth takes precedence over a reduced one: its
// plug is returned, withRoot has no effect, and reduced stays false.
const NUX::MESH::EDITING::editMeshNode& virtualSetupDescriptor::getToothModel(
    std::size_t n, int tooth, const toothSegmentationDescriptor& segmentation, bool withRoot, bool& extracted,
    bool& reduced) const
{
    extracted = reduced = false;
    static const NUX::MESH::EDITING::editMeshNode none;
    if (tooth < 0 || tooth >= toothCount)
        return none;
    const vsLayerDescriptor* l = layer(n);
    // A number past the last layer also ends here and gets the segmentation's mesh, just like
    // position 0.
    if (l == nullptr)
        return withRoot ? segmentation.toothRoots[tooth] : segmentation.teeth[tooth];
    if (l->toothExtracted[static_cast<std::size_t>(tooth)]) {
        extracted = true;
        return segmentation.extractionPlugs[tooth];
    }
    reduced = l->ipr.isToothReduced(static_cast<std::uint32_t>(tooth));
    return withRoot ? l->teethRootModels[tooth] : l->teethModels[tooth];
}

// A null layer counts as one without brackets, so two nulls are equal. A tooth extracted in either
// layer is left out of the comparison, even if the other layer has a bracket on it.
bool virtualSetupDescriptor::bracketsEqual(const vsLayerDescriptor* a, const vsLayerDescriptor* b)
{
    for (int i = 0; i < toothCount; ++i) {
        if ((a != nullptr && a->toothExtracted[i]) || (b != nullptr && b->toothExtracted[i]))
            continue;
        const bool validA = a != nullptr && a->brackets[i].isValid();
        const bool validB = b != nullptr && b->brackets[i].isValid();
        if (validA != validB)
            return false;
        if (validA && !a->brackets[i].isEqual(b->brackets[i]))
            return false;
    }
    return true;
}

// Attachments are grouped by tooth and matched regardless of their order in the lists. As with
// brackets, a null first layer has none and teeth extracted on either side are skipped.
bool virtualSetupDescriptor::attachmentsEqual(const vsLayerDescriptor* a, const vsLayerDescriptor& b)
{
    for (int i = 0; i < toothCount; ++i) {
        if ((a != nullptr && a->toothExtracted[i]) || b.toothExtracted[i])
            continue;
        std::vector<const attachmentDescriptor*> groupA, groupB;
        if (a != nullptr)
            for (const attachmentDescriptor& x : a->attachments)
                if (x.Index == i)
                    groupA.push_back(&x);
        for (const attachmentDescriptor& x : b.attachments)
            if (x.Index == i)
                groupB.push_back(&x);
        if (groupA.empty() && groupB.empty())
            continue;
        // The search below runs only from the first group to the second, so a surplus attachment
        // in the second would go unnoticed without this count check.
        if (groupA.size() != groupB.size())
            return false;
        for (const attachmentDescriptor* x : groupA) {
            bool found = false;
            for (const attachmentDescriptor* y : groupB)
                found |= x->isEqual(*y);
            if (!found)
                return false;
        }
    }
    return true;
}

// Position 0 has no layer object and carries no brackets. It equals layer b when b has no valid
// bracket on a tooth that is still present.
bool virtualSetupDescriptor::layerBracketsEqual(std::size_t a, std::size_t b) const
{
    const vsLayerDescriptor* lb = layer(b);
    if (a >= 1)
        return bracketsEqual(layer(a), lb);
    if (lb == nullptr)
        return true;
    for (int i = 0; i < toothCount; ++i)
        if (!lb->toothExtracted[i] && lb->brackets[i].isValid())
            return false;
    return true;
}

// A file name is enough: the mesh may not be loaded yet.
bool virtualSetupDescriptor::hasAttachmentModel(std::size_t n) const
{
    const vsLayerDescriptor* l = layer(n);
    if (l == nullptr)
        return false;
    for (const attachmentDescriptor& a : l->attachments)
        if ((a.mesh && a.mesh->fn() > 0) || !a.FileName.empty())
            return true;
    return false;
}

// Starts from fresh clones instead of the layer's present models, so repeating the call does not
// cut the same reduction twice.
void virtualSetupDescriptor::rebuildLayer(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation,
                                          std::size_t n)
{
    vsLayerDescriptor* target = layer(n);
    if (target == nullptr)
        return;
    // Null stands for the segmentation as the source of layer 1. For higher n the layer before
    // exists, because layer n was found.
    const vsLayerDescriptor* source = n == 1 ? nullptr : layer(n - 1);
    std::vector<NUX::wstring> scratchFiles;
    (source != nullptr ? source->teethModels : segmentation.teeth).cloneTo(&target->teethModels, scratchFiles);
    (source != nullptr ? source->teethRootModels : segmentation.toothRoots)
        .cloneTo(&target->teethRootModels, scratchFiles);
    for (int i = 0; i < toothCount; ++i)
        target->toothDimensions[i].copyDimensions(source != nullptr ? source->toothDimensions[i]
                                                                    : segmentation.dimensions[i]);
    // The loop needs its own copy, since the layer's list is emptied and refilled while the
    // entries are processed.
    const std::vector<iprDescriptor::IprData> entries = target->ipr.list;
    target->ipr.list.clear();
    for (const iprDescriptor::IprData& entry : entries) {
        // An entry that names no tooth of the jaw cannot pick a pose; it is
        // kept as stored, uncut.
        if (!inRange(entry.ToothAbsIndex0) || !inRange(entry.ToothAbsIndex1)) {
            target->ipr.list.push_back(entry);
            continue;
        }
        // The poses come from the layer before, matching the models just cloned; for layer 1 the
        // teeth are in their segmented place, hence identity.
        const matrix4<float> a = source != nullptr ? source->toothStates[entry.ToothAbsIndex0].getCurrentMatrix()
                                                   : matrix4<float>(true);
        const matrix4<float> b = source != nullptr ? source->toothStates[entry.ToothAbsIndex1].getCurrentMatrix()
                                                   : matrix4<float>(true);
        // Teeth whose models are not loaded cannot be cut yet; the entry
        // stays so that saving the setup does not lose it.
        const bool cutA = entry.Who == 0 || entry.Who == 2, cutB = entry.Who == 1 || entry.Who == 2;
        // Only the teeth to be cut need a model. With Who 0 an empty second tooth does not hold
        // the cut back; with Who 2 both must have faces.
        if ((cutA && target->teethModels[static_cast<int>(entry.ToothAbsIndex0)].fn() == 0) ||
            (cutB && target->teethModels[static_cast<int>(entry.ToothAbsIndex1)].fn() == 0)) {
            target->ipr.list.push_back(entry);
            continue;
        }
        // A cut that fails keeps its entry (uncut): the reduction the user
        // planned is not lost with the geometry of one rebuild.
        if (!computeIprCut(jaw, segmentation, *target, a, b, entry)) {
            std::printf("rebuildLayer: the IPR between teeth %u and %u of layer %zu could not be cut\n",
                        entry.ToothAbsIndex0, entry.ToothAbsIndex1, n);
            target->ipr.list.push_back(entry);
        }
    }
}

void virtualSetupDescriptor::rebuildAllLayers(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation)
{
    for (std::size_t n = 1; n <= layers.size(); ++n)
        rebuildLayer(jaw, segmentation, n);
}

// The removal is tested last, so the layer changes only once the layer and tooth checks have
// passed.
bool virtualSetupDescriptor::removeToothIprAndRebuild(std::uint32_t jaw,
                                                      const toothSegmentationDescriptor& segmentation, std::size_t n,
                                                      int tooth)
{
    vsLayerDescriptor* l = layer(n);
    if (l == nullptr || tooth < 0 || l->ipr.removeToothIpr(static_cast<std::uint32_t>(tooth)) == 0)
        return false;
    // Later layers are built on this one's models: a removal in layer 2 of 4 rebuilds 2, 3 and 4,
    // while layer 1 is unaffected.
    for (std::size_t k = n; k <= layers.size(); ++k)
        rebuildLayer(jaw, segmentation, k);
    return true;
}
