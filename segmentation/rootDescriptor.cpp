/*
 * Keeps one tooth's root choice, its length and its model list, and carries them to and from the
 * case's XML. Reading starts from the onNew defaults, so nothing of an earlier state survives for
 * an attribute the element lacks. Both public save forms go through save, which picks the kind of
 * writing by whether it was given a list for new file names.
 */
#include "segmentation/rootDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/workSheet.h"
#include "segmentation/caseFileNames.h"

using NUX::wstring;
using NUX::IO::XML::xmlElement;

rootDescriptor::rootDescriptor() : Length(defaultLength), rootModel(1) {}

rootDescriptor::rootDescriptor(const rootDescriptor& other)
    : stepDataBase(other), Type(other.Type), Length(other.Length), rootModel(other.rootModel)
{
}

rootDescriptor& rootDescriptor::operator=(const rootDescriptor& other)
{
    if (this != &other) {
        Type = other.Type;
        Length = static_cast<float>(other.Length);
        rootModel = other.rootModel;
    }
    return *this;
}

void rootDescriptor::onNew()
{
    rootModel.clear();
    Type = ROOT_FROM_CROWN;
    Length = defaultLength;
}

bool rootDescriptor::isValid() const
{
    // A root built from the crown needs no mesh. For other types a file name is enough: an entry
    // with fn() 0 but a named file passes, so a root not yet loaded is still valid.
    if (Type == ROOT_FROM_CROWN)
        return true;
    return rootModel.size() > 0 && !(rootModel[0].fn() == 0 && rootModel.getFileName(0).empty());
}

bool rootDescriptor::load(applicationInterface* application, const wstring& folder, NUX::SYSTEM::callBack* progress)
{
    return rootModel.load(application, folder, progress, true);
}

bool rootDescriptor::needToLoad()
{
    return rootModel.needToLoad();
}

bool rootDescriptor::openFromXML(xmlElement& element)
{
    onNew();
    element.queryIntValue("Type", Type);
    // Length is a field object, so the value is read into a plain float and stored only when the
    // query succeeds.
    float length = defaultLength;
    if (element.queryFloatValue("Length", length))
        Length = length;
    rootModel.openFromXML(&element, "");
    confineModelFileNames(rootModel, "rootDescriptor::openFromXML");
    // A root list always has its one entry, even when the element had none.
    if (rootModel.size() == 0)
        rootModel.clear();
    return true;
}

bool rootDescriptor::openFromXML(xmlElement* element)
{
    if (element == nullptr) {
        // A missing element counts as a new root, not as a failure.
        onNew();
        return true;
    }
    return openFromXML(*element);
}

void rootDescriptor::cloneTo(rootDescriptor* target, std::vector<wstring>& files) const
{
    if (target == nullptr || target == this)
        return;
    target->Type = Type;
    target->Length = static_cast<float>(Length);
    rootModel.cloneTo(&target->rootModel, files);
}

bool rootDescriptor::save(int jaw, int tooth, xmlElement* parent, const wstring& folder,
                          std::vector<wstring>* copies)
{
    if (parent == nullptr)
        return false;
    xmlElement e("rootDescriptor");
    e.setAttribute("Type", Type);
    e.setAttribute("Length", static_cast<float>(Length));
    // The models are written below the element that connect returns, not below the local e.
    xmlElement* attached = e.connect(parent, true);
    const auto set = jaw == 1 ? workSheet::LOWER_CROWN : workSheet::UPPER_CROWN;
    // Positions 0 to 15 are turned into FDI numbers; others pass unchanged, so 16 stays 16 and -1
    // wraps to the largest unsigned value.
    const unsigned int crown = (tooth >= 0 && tooth < 16)
                                   ? workSheet::getCrownNumber(set, applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                                               static_cast<unsigned int>(tooth))
                                   : static_cast<unsigned int>(tooth);
    const wstring prefix = jawFilePrefix(jaw, u"root");
    if (copies != nullptr)
        return rootModel.saveCopyToXML(static_cast<modelDataBase::crownSet>(jaw), crown, attached, folder, *copies,
                                       prefix, false, "");
    return rootModel.saveToXML(static_cast<modelDataBase::crownSet>(jaw), crown, attached, folder, prefix, false, "");
}

bool rootDescriptor::saveToXML(int jaw, int tooth, xmlElement* parent, const wstring& folder)
{
    return save(jaw, tooth, parent, folder, nullptr);
}

// With copies null this does the same as saveToXML.
bool rootDescriptor::saveCopyToXML(int jaw, int tooth, xmlElement* parent, const wstring& folder,
                                   std::vector<wstring>* copies)
{
    return save(jaw, tooth, parent, folder, copies);
}
