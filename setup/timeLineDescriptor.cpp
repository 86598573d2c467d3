/*
 * Holds the staged models and part records of a jaw's positions in memory and moves them to and
 * from the XML tree and the mesh files. The work runs downwards: the time line calls its stage
 * models and part records, a stage model calls its labels, and each of these ends at the
 * modelDataBase that holds its meshes. At each level both save calls meet in one writeXML, where a
 * null file list selects the plain save and a given list the copying one. Reading resets a record
 * before it looks at the element, so whatever the XML lacks keeps its default. File names of
 * dropped meshes travel up through the list that the caller passes in.
 */
#include "setup/timeLineDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/workSheet.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace {

// A jaw number other than 0 or 1 gives no prefix, so the file name then begins with "transition_".
std::string jawWord(std::uint32_t jaw)
{
    return jaw == 0 ? "upperjaw_" : jaw == 1 ? "lowerjaw_" : "";
}

// Pads but never cuts: 7 becomes "07", 12 stays "12" and 100 stays "100", so indices above 99
// still give distinct file names.
std::string twoDigits(std::uint64_t value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Text and comment nodes are skipped, so an index into the result counts elements alone; the
// readers below depend on this when they match matrices and positions by order. The pointers refer
// to nodes of the given element's tree and are not owned by the list.
std::vector<xmlElement*> childElements(xmlElement& element)
{
    std::vector<xmlElement*> children;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() == NUX::IO::XML::XML_NODE_ELEMENT)
            children.push_back(static_cast<xmlElement*>(node));
    }
    return children;
}

// Reads the model list of the child "Model"; a file name that would leave
// the case folder is dropped (the mesh is then simply missing).
void readModel(modelDataBase& model, xmlElement* element)
{
    model.openFromXML(element, "Model");
    for (NUX::wstring& name : model.fileNames)
        if (!name.empty() && !NUX::OS::isConfinedRelativePath(name)) {
            std::printf("timeLineDescriptor: the model file %s lies outside the case folder and is ignored\n",
                        NUX::OS::toUtf8(name).c_str());
            // The entry is emptied, not erased, so the names after it keep their index in the
            // list.
            name.clear();
        }
}

// The one place where the two kinds of saving part: everything above it only passes the files
// pointer on. Both kinds store the model list under "Model", the name that readModel looks for.
bool saveModel(modelDataBase& model, std::uint32_t jaw, xmlElement* element, const NUX::wstring& path,
               const NUX::wstring& base, std::vector<NUX::wstring>* files)
{
    if (files != nullptr)
        return model.saveCopyToXML(jaw, 0u, element, path, *files, base, false, "Model");
    return model.saveToXML(jaw, 0u, element, path, base, false, "Model");
}

} // namespace

// Part records ---------------------------------------------------------------

layerAttachmentDescriptorInterface::layerAttachmentDescriptorInterface(std::string element, NUX::wstring kind)
    : elementName(std::move(element)), fileKind(std::move(kind))
{
    model.value = 1;
    model.flags.addFlag(1);
}

layerAttachmentDescriptorInterface&
layerAttachmentDescriptorInterface::operator=(const layerAttachmentDescriptorInterface& other)
{
    if (this == &other)
        return *this;
    // elementName and fileKind are left out on purpose of the copy: the constructor of the
    // concrete part sets them, and they decide the XML tag and the mesh file name under which this
    // record is saved.
    model = other.model;
    matrix = other.matrix;
    upperAxis = other.upperAxis;
    ToothIndex = other.ToothIndex;
    Negative = other.Negative;
    return *this;
}

// The all-ones tooth index lies above 16, so a reset record is named as a gingiva part by
// fileBaseName until a tooth is set. The element name and file kind survive the reset.
void layerAttachmentDescriptorInterface::onNew()
{
    ToothIndex = 0xFFFFFFFFu;
    matrix.setIdentity();
    upperAxis = {0.0f, 0.0f, 0.0f};
    Negative = false;
    model.onNew();
}

void layerAttachmentDescriptorInterface::clear(std::vector<NUX::wstring>& files)
{
    // The model is cleared with the list first, because onNew takes no list and could not report
    // any file name.
    model.clear(files);
    onNew();
}

bool layerAttachmentDescriptorInterface::load(applicationInterface* application, const NUX::wstring& path,
                                              NUX::SYSTEM::callBack* progress)
{
    return model.load(application, path, progress, true);
}

// Unlike operator=, the mesh goes through cloneTo together with the caller's file list. Copying a
// record onto itself must stop early, as source and target model would be the same object.
void layerAttachmentDescriptorInterface::copyTo(layerAttachmentDescriptorInterface& target,
                                                std::vector<NUX::wstring>& files) const
{
    if (&target == this)
        return;
    target.ToothIndex = ToothIndex;
    target.matrix = matrix;
    target.upperAxis = upperAxis;
    target.Negative = Negative;
    model.cloneTo(&target.model, files);
}

// The name is made of jaw, kind, place and both indices, so records of one kind on the same tooth
// differ by position and record. For example, jaw 1, kind "label", no tooth, position 3 and record
// 12 give "lowerjaw_transition_label_gingiva_index_03_12". For labels the position is the stage
// index that the stage model passes in.
NUX::wstring layerAttachmentDescriptorInterface::fileBaseName(std::uint32_t jaw, std::uint64_t position,
                                                              std::uint64_t record) const
{
    std::string name = jawWord(jaw) + "transition_" + NUX::OS::toUtf8(fileKind) + "_";
    if (ToothIndex <= 16) {
        // The numbering is fixed to FDI here, so file names do not depend on another numbering
        // chosen elsewhere.
        const unsigned int crown = workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(jaw),
                                                             applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                                             ToothIndex);
        name += "tooth_" + std::to_string(crown) + "_";
    } else {
        name += "gingiva_";
    }
    name += "index_" + twoDigits(position) + "_" + twoDigits(record);
    return NUX::OS::fromUtf8(name);
}

// Returns false without writing anything when there is no parent; otherwise the element is
// complete and the result tells whether the model was saved.
bool layerAttachmentDescriptorInterface::writeXML(std::uint32_t jaw, std::uint64_t position, std::uint64_t record,
                                                  xmlNode* parent, const NUX::wstring& path,
                                                  std::vector<NUX::wstring>* files)
{
    if (parent == nullptr)
        return false;
    // The temporary element ends with this statement, so everything below must go through the
    // pointer that connect returns.
    xmlElement* element = xmlElement(elementName).connect(parent, true);
    element->setAttribute("ToothIndex", ToothIndex);
    element->setAttribute("Negative", Negative ? 1 : 0);
    matrix.saveToXML(*element, "Tra");
    upperAxis.saveToXML(*element, "UpperAxis", "X", "Y", "Z");
    return saveModel(model, jaw, element, path, fileBaseName(jaw, position, record), files);
}

bool layerAttachmentDescriptorInterface::saveToXML(std::uint32_t jaw, std::uint64_t position, std::uint64_t record,
                                                   xmlNode* parent, const NUX::wstring& path)
{
    return writeXML(jaw, position, record, parent, path, nullptr);
}

bool layerAttachmentDescriptorInterface::saveCopyToXML(std::uint32_t jaw, std::uint64_t position,
                                                       std::uint64_t record, xmlNode* parent,
                                                       const NUX::wstring& path, std::vector<NUX::wstring>& files)
{
    return writeXML(jaw, position, record, parent, path, &files);
}

// False means only that there was no element. A missing attribute, matrix or mesh does not fail
// the read.
bool layerAttachmentDescriptorInterface::openFromXML(xmlElement* element)
{
    onNew();
    if (element == nullptr)
        return false;
    element->queryUnsignedIntValue("ToothIndex", ToothIndex);
    int negative = 0;
    if (element->queryIntValue("Negative", negative))
        Negative = negative != 0;
    // Without "Tra" or "UpperAxis" the identity matrix and the zero axis from onNew remain.
    if (const xmlElement* tra = element->findNode(std::string("Tra")))
        matrix.openFromXML(*tra);
    if (const xmlElement* axis = element->findNode(std::string("UpperAxis")))
        upperAxis.openFromXML(*axis, "X", "Y", "Z");
    readModel(model, element);
    return true;
}

// Transition models ------------------------------------------------------------

transitionModelDescriptor::transitionModelDescriptor()
{
    // The qualified call makes it plain that this class's own version runs, as virtual calls in a
    // constructor do not reach a derived class.
    transitionModelDescriptor::onNew();
}

void transitionModelDescriptor::onNew()
{
    LayerCaption.clear();
    // Neither this value nor the all-ones index below belongs to a real stage; a model whose Type
    // was never set is therefore passed over by findModelOfTypeZero.
    Type = INT_MAX;
    LayerIndexTo = ~std::uint64_t(0);
    toothMatrices.fill(NUX::MATH::matrix4<float>(true));
    labels.clear();
    model.onNew();
    // Set after model.onNew(), so that the reset of the model cannot undo it.
    model.value = 1;
}

void transitionModelDescriptor::clear(std::vector<NUX::wstring>& files)
{
    // The labels have to report their files before onNew empties the list that holds them.
    for (layerLabelDescriptor& label : labels)
        label.clear(files);
    model.clear(files);
    onNew();
}

// The gingiva mesh decides the result: if it fails, the labels are not tried. A label that fails
// to load does not fail the stage.
bool transitionModelDescriptor::load(applicationInterface* application, const NUX::wstring& path,
                                     NUX::SYSTEM::callBack* progress)
{
    if (!model.load(application, path, progress, true))
        return false;
    for (layerLabelDescriptor& label : labels)
        label.load(application, path, progress);
    return true;
}

bool transitionModelDescriptor::needToLoad()
{
    if (model.needToLoad())
        return true;
    for (layerLabelDescriptor& label : labels)
        if (label.needToLoad())
            return true;
    return false;
}

void transitionModelDescriptor::copyTo(transitionModelDescriptor& target, std::vector<NUX::wstring>& files) const
{
    if (&target == this)
        return;
    target.LayerCaption = LayerCaption;
    target.Type = Type;
    target.LayerIndexTo = LayerIndexTo;
    target.toothMatrices = toothMatrices;
    // The target's labels are about to be destroyed, so their file names are collected here by
    // hand. If the target has three labels and the source one, the names of all three old labels
    // are reported.
    for (const layerLabelDescriptor& label : target.labels)
        for (const NUX::wstring& name : label.model.fileNames)
            if (!name.empty())
                files.push_back(name);
    target.labels.clear();
    target.labels.reserve(labels.size());
    for (const layerLabelDescriptor& label : labels) {
        // Each label is copied into a fresh record that had no files before, so this list has
        // nothing to tell the caller and is discarded.
        std::vector<NUX::wstring> dropped;
        label.copyTo(target.labels.emplace_back(), dropped);
    }
    model.cloneTo(&target.model, files);
}

// The stage index alone tells the gingiva meshes of a jaw apart: jaw 0 and stage 4 give
// "upperjaw_transition_gingiva_04".
NUX::wstring transitionModelDescriptor::fileBaseName(std::uint32_t jaw, std::uint64_t stage)
{
    return NUX::OS::fromUtf8(jawWord(jaw) + "transition_gingiva_" + twoDigits(stage));
}

bool transitionModelDescriptor::writeXML(std::uint64_t stage, std::uint32_t jaw, xmlNode* parent,
                                         const NUX::wstring& path, std::vector<NUX::wstring>* files)
{
    if (parent == nullptr)
        return false;
    xmlElement* element = xmlElement("TransitionModelDescriptor").connect(parent, true);
    element->setAttribute("LayerCaption", LayerCaption);
    element->setAttribute("Type", Type);
    element->setAttribute("LayerIndexTo", static_cast<unsigned int>(LayerIndexTo));
    // All sixteen matrices are written in tooth order, also those of missing teeth, because the
    // reader assigns them by their place and not by a tooth number.
    xmlElement* matrices = xmlElement("ToothMat").connect(element, true);
    for (const auto& m : toothMatrices)
        m.saveToXML(*matrices, "Matrix");
    // In the updates of this flag the save call stands left of &&, so it runs even after an
    // earlier failure. With the operands swapped, the first failure would keep all later labels
    // from being written.
    bool ok = true;
    if (!labels.empty()) {
        xmlElement* group = xmlElement("Label").connect(element, true);
        for (std::size_t j = 0; j < labels.size(); ++j)
            ok = (files != nullptr ? labels[j].saveCopyToXML(jaw, stage, j, group, path, *files)
                                   : labels[j].saveToXML(jaw, stage, j, group, path)) &&
                 ok;
    }
    return saveModel(model, jaw, element, path, fileBaseName(jaw, stage), files) && ok;
}

bool transitionModelDescriptor::saveToXML(std::uint64_t stage, std::uint32_t jaw, xmlNode* parent,
                                          const NUX::wstring& path)
{
    return writeXML(stage, jaw, parent, path, nullptr);
}

bool transitionModelDescriptor::saveCopyToXML(std::uint64_t stage, std::uint32_t jaw, xmlNode* parent,
                                              const NUX::wstring& path, std::vector<NUX::wstring>& files)
{
    return writeXML(stage, jaw, parent, path, &files);
}

bool transitionModelDescriptor::openFromXML(xmlElement* element)
{
    onNew();
    if (element == nullptr)
        return false;
    if (element->isAttribute(std::string("LayerCaption")))
        LayerCaption = element->getAttributeValueW(std::string("LayerCaption"));
    element->queryIntValue("Type", Type);
    // Read through a 32-bit helper, as the field itself has 64 bits; without the attribute the
    // field keeps its default.
    unsigned int to = 0;
    if (element->queryUnsignedIntValue("LayerIndexTo", to))
        LayerIndexTo = to;
    if (xmlElement* matrices = element->findNode(std::string("ToothMat"))) {
        std::size_t i = 0;
        for (xmlElement* m : childElements(*matrices)) {
            // Surplus matrices are ignored, since the array has a fixed size; if there are fewer
            // than sixteen, the remaining teeth keep the identity.
            if (i >= toothMatrices.size())
                break;
            toothMatrices[i++].openFromXML(*m);
        }
    }
    if (xmlElement* group = element->findNode(std::string("Label")))
        for (xmlElement* child : childElements(*group))
            labels.emplace_back().openFromXML(child);
    readModel(model, element);
    return true;
}

// Time line ------------------------------------------------------------------

void timeLineDescriptor::onNew()
{
    // Drops the records without reporting their files; clear is the call that collects the names
    // first.
    transitionModels.clear();
    layerAttachments.clear();
    layerBrackets.clear();
    layerBracketKeys.clear();
    layerBracketJigs.clear();
    layerBracketJigsAux.clear();
}

void timeLineDescriptor::clear(std::vector<NUX::wstring>& files)
{
    for (transitionModelDescriptor& m : transitionModels)
        m.clear(files);
    forEachPart([&](layerAttachmentDescriptorInterface& r) { r.clear(files); });
    onNew();
}

// Every record is tried, and the results of single records are not passed on: true is returned
// even if one of them could not load.
bool timeLineDescriptor::load(applicationInterface* application, const NUX::wstring& path,
                              NUX::SYSTEM::callBack* progress)
{
    for (transitionModelDescriptor& m : transitionModels)
        m.load(application, path, progress);
    forEachPart([&](layerAttachmentDescriptorInterface& r) { r.load(application, path, progress); });
    return true;
}

bool timeLineDescriptor::needToLoad()
{
    bool need = false;
    for (transitionModelDescriptor& m : transitionModels)
        need |= m.needToLoad();
    forEachPart([&](layerAttachmentDescriptorInterface& r) { need |= r.needToLoad(); });
    return need;
}

void timeLineDescriptor::copyTo(timeLineDescriptor& target, std::vector<NUX::wstring>& files) const
{
    (void)target, (void)files;
}

// Counts only the models of Type 0. For the types 0, 2, 2, 0, 1, 2, 0 and n = 1 the index becomes
// 3; n = 3 returns false and leaves index untouched. As a start model and the last model of each
// pair carry Type 0, n is the setup position in a time line built in order from position 0.
bool timeLineDescriptor::findModelOfTypeZero(std::uint64_t n, std::uint64_t& index) const
{
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < transitionModels.size(); ++i) {
        if (transitionModels[i].Type != 0)
            continue;
        if (seen == n) {
            index = i;
            return true;
        }
        ++seen;
    }
    return false;
}

// The place of a model in the list becomes its stage number in the file name, so reordering the
// list changes which file belongs to which stage.
bool timeLineDescriptor::writeXML(std::uint32_t jaw, xmlNode* parent, const NUX::wstring& path,
                                  std::vector<NUX::wstring>* files)
{
    if (parent == nullptr)
        return false;
    xmlElement* element = xmlElement("TimeLineDescriptor").connect(parent, true);
    xmlElement* models = xmlElement("TransitionModels").connect(element, true);
    bool ok = true;
    for (std::size_t k = 0; k < transitionModels.size(); ++k)
        ok = (files != nullptr ? transitionModels[k].saveCopyToXML(k, jaw, models, path, *files)
                               : transitionModels[k].saveToXML(k, jaw, models, path)) &&
             ok;
    xmlElement* layers = xmlElement("Layers").connect(element, true);
    // The attachment list sets the number of positions written. The other four lists should be as
    // long; entries they have beyond it would not be saved.
    for (std::size_t i = 0; i < layerAttachments.size(); ++i) {
        xmlElement* layer = xmlElement("Layer").connect(layers, true);
        // Generic over the record list, because the five lists hold different types. The group
        // element is created before the length test, so a list that is too short still yields an
        // empty group.
        auto group = [&](const char* name, auto& records) {
            xmlElement* g = xmlElement(name).connect(layer, true);
            if (i >= records.size())
                return;
            for (std::size_t j = 0; j < records[i].size(); ++j)
                ok = (files != nullptr ? records[i][j].saveCopyToXML(jaw, i, j, g, path, *files)
                                       : records[i][j].saveToXML(jaw, i, j, g, path)) &&
                     ok;
        };
        group("LayerAttachments", layerAttachments);
        group("LayerBrackets", layerBrackets);
        group("LayerBracketKeys", layerBracketKeys);
        group("LayerBracketJigs", layerBracketJigs);
        group("LayerBracketJigsAux", layerBracketJigsAux);
    }
    // The element is complete either way; a model file that could not be
    // written fails the save, so that the caller keeps the good case.
    if (!ok)
        std::printf("timeLineDescriptor::saveToXML: a model file of jaw %u could not be written\n", jaw);
    return ok;
}

bool timeLineDescriptor::saveToXML(std::uint32_t jaw, xmlNode* parent, const NUX::wstring& path)
{
    return writeXML(jaw, parent, path, nullptr);
}

bool timeLineDescriptor::saveCopyToXML(std::uint32_t jaw, xmlNode* parent, const NUX::wstring& path,
                                       std::vector<NUX::wstring>& files)
{
    return writeXML(jaw, parent, path, &files);
}

bool timeLineDescriptor::openFromXML(xmlElement& setupElement)
{
    // The reset comes before the search, so a setup without a stored time line ends up with an
    // empty one and not with the previous content.
    onNew();
    xmlElement* element = setupElement.findNode(std::string("TimeLineDescriptor"));
    if (element == nullptr)
        return false;
    if (xmlElement* models = element->findNode(std::string("TransitionModels"))) {
        const auto children = childElements(*models);
        // Room for all stages at once, so that the growing list does not have to relocate models
        // with their meshes.
        transitionModels.reserve(children.size());
        for (xmlElement* child : children)
            transitionModels.emplace_back().openFromXML(child);
    }
    if (xmlElement* layers = element->findNode(std::string("Layers"))) {
        const auto positions = childElements(*layers);
        // All five lists get one entry per "Layer", also for groups that are missing or empty.
        // This makes records[i] valid below and keeps the lists at the equal length that saving
        // relies on.
        layerAttachments.resize(positions.size());
        layerBrackets.resize(positions.size());
        layerBracketKeys.resize(positions.size());
        layerBracketJigs.resize(positions.size());
        layerBracketJigsAux.resize(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            auto group = [&](const char* name, auto& records) {
                xmlElement* g = positions[i]->findNode(std::string(name));
                if (g == nullptr)
                    return;
                const auto children = childElements(*g);
                records[i].reserve(children.size());
                for (xmlElement* child : children)
                    records[i].emplace_back().openFromXML(child);
            };
            group("LayerAttachments", layerAttachments);
            group("LayerBrackets", layerBrackets);
            group("LayerBracketKeys", layerBracketKeys);
            group("LayerBracketJigs", layerBracketJigs);
            group("LayerBracketJigsAux", layerBracketJigsAux);
        }
    }
    return true;
}
