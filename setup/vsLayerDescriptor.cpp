/*
 * Holds the data of one setup position and moves it between memory, copies and XML. onNew brings
 * the fields to their start values and runs both in the constructor and at the start of
 * openFromXML, so a load begins from an empty layer. saveAsChild and openFromXML agree on element
 * and attribute names, so a change to one needs the same change in the other. While reading, a
 * remapping is checked once by usableRemapping, then mapped places each tooth state, attachment
 * and bracket. Per-tooth arrays share the slots 0..15, whereas attachments form a list whose
 * entries name their tooth in Index.
 */
#include "setup/vsLayerDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <algorithm>
#include <cstdio>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace {

const char* const elementName = "LayerDescriptor";

// The position stored index i goes to, or -1 when it has none.
int mapped(const std::vector<int>& remapping, int i)
{
    // Checked first because i can come straight from a file, as the Index of an attachment or
    // bracket does.
    if (i < 0 || i >= vsLayerDescriptor::toothCount)
        return -1;
    if (remapping.empty())
        return i;
    // A remapping shorter than 16 drops the teeth past its end: with {2, 0, 1}, index 0 goes to 2,
    // and index 3 gives -1.
    if (static_cast<std::size_t>(i) >= remapping.size())
        return -1;
    const int to = remapping[static_cast<std::size_t>(i)];
    return to >= 0 && to < vsLayerDescriptor::toothCount ? to : -1;
}

// Entries outside 0..15 are dropped by mapped(); two entries naming the same
// position make the whole remapping unusable.
bool usableRemapping(const std::vector<int>& remapping)
{
    std::array<bool, vsLayerDescriptor::toothCount> taken{};
    for (int to : remapping) {
        // Out-of-range entries are skipped before the duplicate test, so {-1, -1, 5} stays usable
        // while {5, 5} does not.
        if (to < 0 || to >= vsLayerDescriptor::toothCount)
            continue;
        if (taken[static_cast<std::size_t>(to)])
            return false;
        taken[static_cast<std::size_t>(to)] = true;
    }
    return true;
}

// Shared by the writer and the reader so the attribute names match; index 3 gives "TE03". The
// buffer holds seven characters and the terminator, enough for the indices 0..15 used here.
std::string extractedName(int i)
{
    char name[8];
    std::snprintf(name, sizeof name, "TE%02d", i);
    return name;
}

// Keeps the element children in document order and leaves out other nodes, such as comments or
// text, so that callers can count positions by element. The pointers still belong to the parsed
// tree and must not outlive it.
std::vector<const xmlElement*> childElements(const xmlElement& element)
{
    std::vector<const xmlElement*> children;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() == NUX::IO::XML::XML_NODE_ELEMENT)
            children.push_back(static_cast<const xmlElement*>(node));
    }
    return children;
}

} // namespace

vsLayerDescriptor::vsLayerDescriptor() : teethModels(toothCount), teethRootModels(toothCount)
{
    // The qualified name fixes which onNew runs during construction; an override in a derived
    // class would not be reached from here anyway.
    vsLayerDescriptor::onNew();
}

void vsLayerDescriptor::onNew()
{
    Caption.clear();
    value0 = value1 = value2 = value3 = value4 = value5 = 0.0f;
    MaxMovement = 0.0f;
    NumberModels = 0;
    Template = 0;
    attachments.clear();
    for (int i = 0; i < toothCount; ++i)
        clearToothBracket(i);
    // Reset on its own because clearToothBracket covers what belongs to one tooth, and the
    // placement settings belong to the whole layer.
    bracketPlacement.onNew();
    ipr.onNew();
    for (int i = 0; i < toothCount; ++i) {
        toothStates[i].reset();
        toothExtracted[i] = false;
        toothDimensions[i].onNew();
    }
    teethModels.onNew();
    teethRootModels.onNew();
}

bool vsLayerDescriptor::isValid() const
{
    // The comparison with the identity is exact, so even a tiny rotation or shift makes the layer
    // valid. saveAsChild uses this result to decide whether the tooth states are written.
    const NUX::MATH::matrix4<float> identity(true);
    return std::any_of(toothStates.begin(), toothStates.end(),
                       [&](const state& s) { return s.getCurrentMatrix() != identity; });
}

bool vsLayerDescriptor::isEqual(const vsLayerDescriptor& other) const
{
    if (Caption != other.Caption || value0 != other.value0 || value1 != other.value1 || value2 != other.value2 ||
        value3 != other.value3 || value4 != other.value4 || value5 != other.value5 ||
        MaxMovement != other.MaxMovement || NumberModels != other.NumberModels || Template != other.Template)
        return false;
    // The sizes must match before the walk below, since that loop tests the end of one list alone.
    // Attachments are compared in list order, so the same entries in another order count as
    // different.
    if (attachments.size() != other.attachments.size())
        return false;
    for (auto a = attachments.begin(), b = other.attachments.begin(); a != attachments.end(); ++a, ++b)
        if (!a->isEqual(*b))
            return false;
    for (int i = 0; i < toothCount; ++i)
        if (!brackets[i].isEqual(other.brackets[i]))
            return false;
    if (!bracketPlacement.isEqual(other.bracketPlacement))
        return false;
    for (int i = 0; i < toothCount; ++i)
        if (toothStates[i] != other.toothStates[i] || toothExtracted[i] != other.toothExtracted[i] ||
            toothDimensions[i] != other.toothDimensions[i])
            return false;
    return ipr.isEqual(other.ipr);
}

void vsLayerDescriptor::copyTo(vsLayerDescriptor& target, std::vector<NUX::wstring>& files) const
{
    // Without this test a copy onto itself would clear its own source before reading it.
    if (&target == this)
        return;
    target.clear();
    target.Caption = Caption;
    target.value0 = value0;
    target.value1 = value1;
    target.value2 = value2;
    target.value3 = value3;
    target.value4 = value4;
    target.value5 = value5;
    target.MaxMovement = MaxMovement;
    target.NumberModels = NumberModels;
    target.Template = Template;
    target.attachments.clear();
    target.teethModels.clear();
    teethModels.cloneTo(&target.teethModels, files);
    target.teethRootModels.clear();
    teethRootModels.cloneTo(&target.teethRootModels, files);
    ipr.copyTo(target.ipr);
    // emplace_back returns the new list entry, which is then filled in place.
    for (const attachmentDescriptor& a : attachments)
        a.copyTo(target.attachments.emplace_back());
    copyBracketsTo(target);
    for (int i = 0; i < toothCount; ++i) {
        target.toothStates[i].reference = toothStates[i].reference;
        target.toothStates[i].current = toothStates[i].current;
        target.toothExtracted[i] = toothExtracted[i];
        target.toothDimensions[i].copyDimensions(toothDimensions[i]);
    }
}

// Replaces the bracket side of the target, meaning brackets, jigs, keys and placement settings,
// and leaves its poses and attachments alone. copyTo uses it for its own bracket part.
void vsLayerDescriptor::copyBracketsTo(vsLayerDescriptor& target) const
{
    if (&target == this)
        return;
    for (int i = 0; i < toothCount; ++i) {
        // The slot is emptied first so that nothing of the target's former bracket remains under
        // the copied one.
        target.clearToothBracket(i);
        brackets[i].copyTo(target.brackets[i]);
        target.jigModels[i] = jigModels[i];
        target.jigAuxModels[i] = jigAuxModels[i];
        bracketKeys[i].copyTo(target.bracketKeys[i]);
    }
    bracketPlacement.copyTo(target.bracketPlacement);
}

void vsLayerDescriptor::clearBrackets()
{
    for (int i = 0; i < toothCount; ++i)
        clearToothBracket(i);
    bracketPlacement.onNew();
}

void vsLayerDescriptor::clearToothBracket(int tooth)
{
    if (tooth < 0 || tooth >= toothCount)
        return;
    // A slot without a bracket names no tooth either.
    brackets[tooth] = bracketDescriptor();
    jigModels[tooth].clear();
    jigAuxModels[tooth].clear();
    bracketKeys[tooth] = bracketDescriptor();
}

void vsLayerDescriptor::removeToothAttachments(int tooth)
{
    // Removes every entry for this tooth, since the list may hold several; an index that no entry
    // carries changes nothing.
    attachments.remove_if([&](const attachmentDescriptor& a) { return a.Index == tooth; });
}

bool vsLayerDescriptor::hasValidAttachment() const
{
    return std::any_of(attachments.begin(), attachments.end(),
                       [](const attachmentDescriptor& a) { return a.isValid(); });
}

bool vsLayerDescriptor::hasValidBracket() const
{
    return std::any_of(brackets.begin(), brackets.end(), [](const bracketDescriptor& b) { return b.isValid(); });
}

bool vsLayerDescriptor::saveAsChild(xmlNode* parent, std::uint32_t jaw, NUX::SYSTEM::callBack* progress) const
{
    (void)progress;
    if (parent == nullptr)
        return false;
    xmlElement* layer = xmlElement(elementName).connect(parent, true);
    layer->setAttribute("Caption", Caption);
    // The staging figures and limits are kept whenever any is set, moved
    // teeth or not: the limits are the user's, and an unmoved layer still
    // has its stage count.
    const float values[6] = {value0, value1, value2, value3, value4, value5};
    // A negative NumberModels does not by itself count as staged, whereas a negative Template,
    // limit or MaxMovement does.
    const bool staged = NumberModels > 0 || Template != 0 || MaxMovement != 0.0f ||
                        std::any_of(std::begin(values), std::end(values), [](float v) { return v != 0.0f; });
    if (staged) {
        xmlElement* stage = xmlElement("StageToothMovement").connect(layer, true);
        for (int i = 0; i < 6; ++i)
            stage->setAttribute("value" + std::to_string(i), values[i]);
        stage->setAttribute("MaxMovement", MaxMovement);
        stage->setAttribute("NumberModels", NumberModels);
        stage->setAttribute("Template", Template);
    }
    if (isValid()) {
        xmlElement* states = xmlElement("ToothManipulatorState").connect(layer, true);
        // All 16 states are written once a single tooth has moved, because the reader takes a
        // state's position from its order among the children.
        for (const state& s : toothStates)
            s.saveToXML(states, std::string("globalManipulatorState"));
    }
    if (!attachments.empty()) {
        xmlElement* group = xmlElement("ToothAttachment").connect(layer, true);
        for (const attachmentDescriptor& a : attachments)
            a.saveAsChild(group, "AttachmentDescriptor");
    }
    // The placement settings are kept even before any bracket is placed.
    const bool brackets16 = hasValidBracket();
    if (brackets16 || bracketPlacement.isDifferent(autoPosDescriptor())) {
        xmlElement* group = xmlElement("ToothBrackets").connect(layer, true);
        bracketPlacement.saveAsChild(group, "Bracket_Placement", jaw);
        // One valid bracket causes all 16 slots to be written. Empty slots do no harm on reading,
        // where invalid brackets are skipped and the position comes from Index, not from the
        // order.
        if (brackets16)
            for (const bracketDescriptor& b : brackets)
                b.saveAsChild(group, "BracketDescriptor");
    }
    xmlElement* extracted = xmlElement("ToothExtracted").connect(layer, true);
    for (int i = 0; i < toothCount; ++i)
        extracted->setAttribute(extractedName(i), toothExtracted[i] ? 1 : 0);
    ipr.saveAsChild(layer);
    return true;
}

bool vsLayerDescriptor::openFromXML(const xmlElement& element, const std::vector<int>& requested)
{
    // The reset comes before the name check, so a rejected element also leaves an empty layer
    // rather than the previous contents.
    onNew();
    if (element.getValue() != elementName)
        return false;
    // An unusable remapping is replaced by an empty one, which mapped treats as the identity; the
    // layer then loads with its positions as stored.
    const std::vector<int> remapping = usableRemapping(requested) ? requested : std::vector<int>();
    Caption = element.getAttributeValueW(std::string("Caption"));
    if (const xmlElement* stage = element.findNode(std::string("StageToothMovement"))) {
        float* values[6] = {&value0, &value1, &value2, &value3, &value4, &value5};
        for (int i = 0; i < 6; ++i)
            stage->queryFloatValue("value" + std::to_string(i), *values[i]);
        stage->queryFloatValue("MaxMovement", MaxMovement);
        stage->queryIntValue("NumberModels", NumberModels);
        stage->queryIntValue("Template", Template);
    }
    if (const xmlElement* states = element.findNode(std::string("ToothManipulatorState"))) {
        // Positions the element does not hold stay reset.
        std::array<state, toothCount> read;
        for (state& s : read)
            s.reset();
        int i = 0;
        for (const xmlElement* child : childElements(*states)) {
            if (i >= toothCount)
                break;
            // A state that cannot be read, or that lacks its reference or current part, is reset
            // in its own slot. The counter still advances, so the teeth after it keep their
            // positions.
            if (!read[i].openFromXML(const_cast<xmlElement&>(*child)) || read[i].reference.empty() ||
                read[i].current.empty())
                read[i].reset();
            ++i;
        }
        // Distribution waits until all states are read, with i as the stored position: a remapping
        // that swaps 0 and 15 puts read[0] into toothStates[15] and read[15] into toothStates[0].
        // Slots that nothing maps to keep the reset from onNew.
        for (i = 0; i < toothCount; ++i) {
            const int to = mapped(remapping, i);
            if (to >= 0)
                toothStates[to] = read[i];
        }
    }
    if (const xmlElement* group = element.findNode(std::string("ToothAttachment"))) {
        for (const xmlElement* child : childElements(*group)) {
            attachmentDescriptor& a = attachments.emplace_back();
            // The entry is parsed directly in the list and taken out again when reading fails or
            // its tooth has no target; a stored Index of 16, for example, maps to -1.
            const int to = a.openFromXML(const_cast<xmlElement&>(*child)) ? mapped(remapping, a.Index) : -1;
            if (to < 0) {
                attachments.pop_back();
                continue;
            }
            // Index must follow the remapping, because removeToothAttachments finds entries by it.
            a.Index = to;
        }
    }
    if (const xmlElement* extracted = element.findNode(std::string("ToothExtracted"))) {
        for (int i = 0; i < toothCount; ++i) {
            int flag = 0;
            // A flag whose query fails stays false from onNew; any nonzero number counts as
            // extracted.
            if (extracted->queryIntValue(extractedName(i), flag))
                toothExtracted[i] = flag != 0;
        }
    }
    if (const xmlElement* group = element.findNode(std::string("ToothBrackets"))) {
        if (const xmlElement* placement = group->findNode(std::string("Bracket_Placement")))
            bracketPlacement.openFromXML(*placement);
        for (const xmlElement* child : childElements(*group)) {
            bracketDescriptor b;
            if (!b.openFromXML(const_cast<xmlElement&>(*child)) || !b.isValid())
                continue;
            const int to = mapped(remapping, b.Index);
            if (to < 0)
                continue;
            // Index and array slot are kept equal. If two stored brackets map to the same slot,
            // the later one is copied over the earlier.
            b.Index = to;
            b.copyTo(brackets[to]);
        }
    }
    ipr.openFromXML(const_cast<xmlElement&>(element));
    return true;
}
