/*
 * Keeps the parameters of an aligner, a bracket template or a jig template, and moves them between
 * memory, XML and other records. The interface part covers the shared parameters;
 * clearAlignerDescriptor adds the model list and calls the hooks onNewOwn, saveOwnAttributes,
 * openOwnAttributes and cloneOwn, through which a template kind adds its own fields. Reading
 * resets the record first and then overlays what the XML holds, so the defaults have to be in
 * place before an attribute is read. Writing goes the other way: shared parameters, the kind's own
 * attributes, then the model files of one jaw.
 */
#include "clear_aligner/clearAlignerDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <typeinfo>

namespace NUX::CLEAR_ALIGNER {

using IO::XML::xmlElement;
using IO::XML::xmlNode;

namespace {

// An integer attribute read as a flag: any value but 0 is true; absent or
// unreadable keeps the field.
void readFlag(const xmlElement& element, const char* name, SYSTEM::fieldBase<bool>& field)
{
    int value = 0;
    if (element.queryIntValue(name, value))
        field = value != 0;
}

// Follows the same rule as readFlag: the field is assigned only after a successful query, so a
// default set by onNew survives a missing attribute.
void readFloat(const xmlElement& element, const char* name, SYSTEM::fieldBase<float>& field)
{
    float value = 0.0f;
    if (element.queryFloatValue(name, value))
        field = value;
}

const xmlElement* childElement(const xmlNode& parent, const std::string& name)
{
    return parent.findNode(name);
}

} // namespace

// ---------------------------------------------------------------- interface

clearAlignerDescriptorInterface::clearAlignerDescriptorInterface()
{
    // The qualified name spells out what a constructor does anyway: overrides of derived kinds are
    // not reached from here. Each derived constructor therefore applies its own defaults again.
    clearAlignerDescriptorInterface::onNew();
}

clearAlignerDescriptorInterface::clearAlignerDescriptorInterface(const clearAlignerDescriptorInterface& other)
    : stepDataBase(other), Direction(other.Direction), TrimLine(other.TrimLine), SeedLine(other.SeedLine),
      RemoveUndercuts(other.RemoveUndercuts), Thickness(other.Thickness),
      OffsetFromModel(other.OffsetFromModel), OffsetAuxGeom(other.OffsetAuxGeom), Milling(other.Milling),
      Quality(other.Quality)
{
}

clearAlignerDescriptorInterface&
clearAlignerDescriptorInterface::operator=(const clearAlignerDescriptorInterface& other)
{
    if (this != &other) {
        Direction = other.Direction;
        TrimLine = other.TrimLine;
        SeedLine = other.SeedLine;
        RemoveUndercuts = other.RemoveUndercuts.cV();
        Thickness = other.Thickness.cV();
        OffsetFromModel = other.OffsetFromModel.cV();
        OffsetAuxGeom = other.OffsetAuxGeom.cV();
        Milling = other.Milling.cV();
        Quality = other.Quality;
    }
    return *this;
}

// Sets all nine shared parameters, because openFromXML uses this as its baseline; a new parameter
// that is not reset here would keep its old value when a record is read again.
void clearAlignerDescriptorInterface::onNew()
{
    Direction = MATH::point3<float>(0.0f, 0.0f, 0.0f);
    TrimLine.clear();
    SeedLine.clear();
    Thickness = 0.5f;
    RemoveUndercuts = false;
    OffsetFromModel = 0.0f;
    OffsetAuxGeom = 0.03f;
    Milling = 0.0f;
    Quality = 0;
}

// The flag has no effect at this level, which holds no models. The call is virtual, so the
// two-argument override of the actual kind does the copying.
void clearAlignerDescriptorInterface::cloneTo(clearAlignerDescriptorInterface* target,
                                              std::vector<wstring>& files, bool) const
{
    cloneTo(target, files);
}

void clearAlignerDescriptorInterface::cloneTo(clearAlignerDescriptorInterface* target,
                                              std::vector<wstring>&) const
{
    // A null target or the record itself is left alone without a report, so the caller cannot tell
    // this from a finished copy.
    if (target == nullptr || target == this)
        return;
    target->Direction = Direction;
    target->TrimLine = TrimLine;
    target->SeedLine = SeedLine;
    target->Thickness = Thickness.cV();
    target->RemoveUndercuts = RemoveUndercuts.cV();
    target->OffsetFromModel = OffsetFromModel.cV();
    target->OffsetAuxGeom = OffsetAuxGeom.cV();
    target->Milling = Milling.cV();
    target->Quality = Quality;
}

bool clearAlignerDescriptorInterface::saveToXML(xmlElement* element) const
{
    if (element == nullptr)
        return false;
    Direction.saveToXML(*element, "Direction", "X", "Y", "Z");
    TrimLine.saveToXML(element, std::string("TrimLine"));
    SeedLine.saveToXML(element, std::string("SeedLine"));
    element->setAttribute("Thickness", Thickness.cV());
    // Flags are stored as 1 or 0 because readFlag queries an integer.
    element->setAttribute("RemoveUndercuts", RemoveUndercuts.cV() ? 1 : 0);
    element->setAttribute("OffsetFromModel", OffsetFromModel.cV());
    element->setAttribute("OffsetAuxGeom", OffsetAuxGeom.cV());
    element->setAttribute("Milling", Milling.cV());
    element->setAttribute("Quality", static_cast<int>(Quality));
    return true;
}

bool clearAlignerDescriptorInterface::openFromXML(xmlElement* element)
{
    // This call is virtual: for a full descriptor it also empties the model list and applies the
    // kind's own defaults. A jig element without a "Quality" attribute therefore ends with 2, not
    // with the 0 set by the shared defaults.
    onNew();
    if (element == nullptr)
        return true;
    readFloat(*element, "Thickness", Thickness);
    readFloat(*element, "OffsetFromModel", OffsetFromModel);
    readFloat(*element, "OffsetAuxGeom", OffsetAuxGeom);
    readFloat(*element, "Milling", Milling);
    readFlag(*element, "RemoveUndercuts", RemoveUndercuts);
    // Quality is a plain integer and not a fieldBase, so it is read through a local. The number is
    // taken without a range check, so users of the field must cope with values outside 0 to 2.
    int quality = 0;
    if (element->queryIntValue("Quality", quality))
        Quality = quality;
    // Each reader is all or nothing, so a damaged child keeps the default.
    if (const xmlElement* direction = childElement(*element, "Direction"))
        Direction.openFromXML(*direction, "X", "Y", "Z");
    if (xmlElement* trim = element->findNode("TrimLine"))
        TrimLine.openFromXML(*trim);
    if (xmlElement* seed = element->findNode("SeedLine"))
        SeedLine.openFromXML(*seed);
    return true;
}

// ------------------------------------------------------------------ aligner

clearAlignerDescriptor::clearAlignerDescriptor()
    : models(0), elementName("ClearAlignerDescriptor"), modelFileSuffix(u"clear_aligner")
{
    models.value = 1;
    // The aligner of model i is entry i, whichever models have none.
    models.indexedByPosition = true;
    // While this constructor runs, onNewOwn resolves to the empty version of this class. That is
    // why the template constructors call onNew once more after setting their names.
    clearAlignerDescriptor::onNew();
}

clearAlignerDescriptor::clearAlignerDescriptor(const clearAlignerDescriptor& other)
    : clearAlignerDescriptorInterface(other), models(other.models), elementName(other.elementName),
      modelFileSuffix(other.modelFileSuffix)
{
}

clearAlignerDescriptor& clearAlignerDescriptor::operator=(const clearAlignerDescriptor& other)
{
    if (this != &other) {
        clearAlignerDescriptorInterface::operator=(other);
        models = other.models;
        elementName = other.elementName;
        modelFileSuffix = other.modelFileSuffix;
    }
    return *this;
}

clearAlignerDescriptor::~clearAlignerDescriptor() = default;

// The order matters: onNewOwn comes last so that a kind can replace shared defaults. For a jig,
// RemoveUndercuts is first set to false and then to true.
void clearAlignerDescriptor::onNew()
{
    clearAlignerDescriptorInterface::onNew();
    models.onNew();
    onNewOwn();
}

void clearAlignerDescriptor::clear(std::vector<wstring>& files)
{
    // The list is cleared with files before onNew runs, since onNew empties the list without
    // handing over the file names.
    models.clear(files);
    onNew();
}

bool clearAlignerDescriptor::isValid() const
{
    return models.areSomeValidModels();
}

bool clearAlignerDescriptor::load(applicationInterface* application, const wstring& folder,
                                  SYSTEM::callBack* progress)
{
    return models.load(application, folder, progress, true);
}

bool clearAlignerDescriptor::needToLoad()
{
    return models.needToLoad();
}

bool clearAlignerDescriptor::openFromXML(xmlElement& parent)
{
    onNew();
    // The lookup uses elementName, so records of different kinds can sit under the same parent. If
    // the child is absent, the null pointer passed on leaves the defaults.
    xmlElement* element = parent.findNode(elementName);
    openFromXML(element);
    return true;
}

bool clearAlignerDescriptor::openFromXML(xmlElement* element)
{
    // The shared reader also resets the record, so it has to run before the kind's attributes and
    // the model list are read; called later, it would wipe them.
    clearAlignerDescriptorInterface::openFromXML(element);
    if (element == nullptr)
        return true;
    openOwnAttributes(*element);
    models.openFromXML(element->findNode("Model"), "Model");
    // The model files are read from and written to the case folder: a name
    // that leads out of it is dropped.
    for (wstring& name : models.fileNames) {
        if (!name.empty() && !OS::isConfinedRelativePath(name)) {
            std::printf(
                "clearAlignerDescriptor::openFromXML: model file %s leaves the case folder; dropped\n",
                OS::toUtf8(name).c_str());
            // The name is emptied but its entry stays, because models are indexed by position:
            // removing entry 0 would turn the aligner of model 1 into that of model 0.
            name.clear();
        }
    }
    return true;
}

void clearAlignerDescriptor::cloneTo(clearAlignerDescriptorInterface* target, std::vector<wstring>& files,
                                     bool withModels) const
{
    cloneTo(target, files);
    auto* same = dynamic_cast<clearAlignerDescriptor*>(target);
    if (withModels && same != nullptr && same != this && typeid(*same) == typeid(*this))
        models.cloneTo(&same->models, files);
}

void clearAlignerDescriptor::cloneTo(clearAlignerDescriptorInterface* target,
                                     std::vector<wstring>& files) const
{
    // Records of another kind hold other results: nothing is copied.
    auto* same = dynamic_cast<clearAlignerDescriptor*>(target);
    // The cast alone would accept a template as the target of a plain aligner, since templates
    // derive from it. Comparing the typeids demands exactly the same kind, so a kind's own fields
    // are never left half copied.
    if (same == nullptr || same == this || typeid(*same) != typeid(*this))
        return;
    clearAlignerDescriptorInterface::cloneTo(target, files);
    models.cloneTo(&same->models, files);
    cloneOwn(*same);
}

// Covers the shared parameters only; the per-jaw overload adds the kind's own attributes and the
// model list after calling this.
bool clearAlignerDescriptor::saveToXML(xmlElement* element) const
{
    return clearAlignerDescriptorInterface::saveToXML(element);
}

// For a jig template, jaw 1 gives "lowerjaw_clear_aligner_jig_template", while jaw 2 gives just
// "clear_aligner_jig_template".
wstring clearAlignerDescriptor::modelBaseName(std::uint32_t jaw) const
{
    const wstring prefix = jaw == 0 ? wstring(u"upperjaw_") : jaw == 1 ? wstring(u"lowerjaw_") : wstring();
    return prefix + modelFileSuffix;
}

void clearAlignerDescriptor::saveModelToXML(std::uint32_t jaw, xmlElement* element, const wstring& folder,
                                            std::vector<wstring>* files)
{
    if (element == nullptr)
        return;
    // Work continues on the pointer that connect returns, because the temporary element is gone at
    // the end of this statement.
    xmlElement* model = xmlElement("Model").connect(element, true);
    // The files pointer selects the mode: with a list the models are saved as a copy, without one
    // they are saved as the record's own files.
    if (files != nullptr)
        models.saveCopyToXML(jaw, false, model, folder, *files, modelBaseName(jaw), false, "Model");
    else
        models.saveToXML(jaw, false, model, folder, modelBaseName(jaw), false, "Model");
}

bool clearAlignerDescriptor::saveToXML(std::uint32_t jaw, xmlNode* node, const wstring& folder,
                                       std::vector<wstring>* files, SYSTEM::callBack*)
{
    // A null node counts as success: nothing is written and no model file is touched.
    if (node == nullptr)
        return true;
    xmlElement* element = xmlElement(elementName).connect(node, true);
    saveToXML(element);
    saveOwnAttributes(*element);
    saveModelToXML(jaw, element, folder, files);
    return true;
}

bool clearAlignerDescriptor::saveToXML(std::uint32_t jaw, xmlNode* node, const wstring& folder,
                                       SYSTEM::callBack* progress)
{
    return saveToXML(jaw, node, folder, nullptr, progress);
}

bool clearAlignerDescriptor::saveCopyToXML(std::uint32_t jaw, xmlNode* node, const wstring& folder,
                                           std::vector<wstring>& files, SYSTEM::callBack* progress)
{
    return saveToXML(jaw, node, folder, &files, progress);
}

// --------------------------------------------------------- bracket template

clearAlignerBracketTemplateDescriptor::clearAlignerBracketTemplateDescriptor()
{
    // The base constructor has already filled in the names of the plain aligner. They are replaced
    // here before any XML is read or written, since both directions use elementName to find or
    // name the element.
    elementName = "ClearAlignerBracketTemplateDescriptor";
    modelFileSuffix = u"clear_aligner_bracket_template";
    models.staticDimension = 1;
    // By now the object is of this kind, so onNew reaches the onNewOwn below, which it could not
    // do from the base constructor.
    onNew();
}

clearAlignerBracketTemplateDescriptor::clearAlignerBracketTemplateDescriptor(
    const clearAlignerBracketTemplateDescriptor& other)
    : clearAlignerDescriptor(other), LeaveBracketsWindow(other.LeaveBracketsWindow)
{
}

clearAlignerBracketTemplateDescriptor&
clearAlignerBracketTemplateDescriptor::operator=(const clearAlignerBracketTemplateDescriptor& other)
{
    if (this != &other) {
        // The base assignment also brings over the model list, the element name and the file
        // suffix, leaving one field to copy here.
        clearAlignerDescriptor::operator=(other);
        LeaveBracketsWindow = other.LeaveBracketsWindow.cV();
    }
    return *this;
}

clearAlignerBracketTemplateDescriptor::~clearAlignerBracketTemplateDescriptor() = default;

void clearAlignerBracketTemplateDescriptor::onNewOwn()
{
    LeaveBracketsWindow = false;
}

void clearAlignerBracketTemplateDescriptor::saveOwnAttributes(xmlElement& element) const
{
    element.setAttribute("LeaveBracketsWindow", LeaveBracketsWindow.cV() ? 1 : 0);
}

void clearAlignerBracketTemplateDescriptor::openOwnAttributes(const xmlElement& element)
{
    readFlag(element, "LeaveBracketsWindow", LeaveBracketsWindow);
}

void clearAlignerBracketTemplateDescriptor::cloneOwn(clearAlignerDescriptor& target) const
{
    // clearAlignerDescriptor::cloneTo has already made sure that the kinds match; the cast is
    // needed to reach the field and skips any other target.
    if (auto* same = dynamic_cast<clearAlignerBracketTemplateDescriptor*>(&target))
        same->LeaveBracketsWindow = LeaveBracketsWindow.cV();
}

// ------------------------------------------------------------- jig template

clearAlignerJigTemplateDescriptor::clearAlignerJigTemplateDescriptor()
{
    elementName = "ClearAlignerJigTemplateDescriptor";
    modelFileSuffix = u"clear_aligner_jig_template";
    models.staticDimension = 1;
    // The base constructor left undercuts kept and quality at 0; this second pass applies the jig
    // values.
    onNew();
}

clearAlignerJigTemplateDescriptor::clearAlignerJigTemplateDescriptor(
    const clearAlignerJigTemplateDescriptor& other) = default;

clearAlignerJigTemplateDescriptor&
clearAlignerJigTemplateDescriptor::operator=(const clearAlignerJigTemplateDescriptor& other) = default;

clearAlignerJigTemplateDescriptor::~clearAlignerJigTemplateDescriptor() = default;

// Runs after the shared defaults and before any attribute is read, so a value stored in the XML
// still wins over these two.
void clearAlignerJigTemplateDescriptor::onNewOwn()
{
    RemoveUndercuts = true;
    Quality = 2;
}

} // namespace NUX::CLEAR_ALIGNER
