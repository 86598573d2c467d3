/*
 * Maps a brand and model to a folder under the library root and moves the tooth-by-tooth variant
 * lists between memory and that folder's XML catalogue. Reading by name checks the names and
 * folders, then passes the file path to the second openFromXML; saving builds the tree from
 * variants up to the document. For folders without a catalogue, convertOldBrackets walks brands
 * and models and derives one from the mesh file names. The root folder override is shared by the
 * whole process, so it must be set before any of these calls.
 */
#include "brackets_library/bracketsLibraryDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/workSheet.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <string>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::KNOBWRIGHT {

namespace {

const char* const catalogueName = "bracketsLibraryDescriptor.xml";

// Holds the override in a function-local static, which exists from the first call on whatever the
// order of static initialisation. An empty path means that no override is set.
std::filesystem::path& rootOverride()
{
    static std::filesystem::path root;
    return root;
}

// Goes through UTF-8 so that names outside ASCII do not depend on the platform's narrow encoding.
// It checks nothing, and an absolute name would replace folder altogether, so names must have
// passed isSafeName or come from a folder listing.
std::filesystem::path child(const std::filesystem::path& folder, const wstring& name)
{
    return folder / std::filesystem::u8path(OS::toUtf8(name));
}

void listFolders(const std::filesystem::path& folder, std::vector<wstring>& names)
{
    names.clear();
    for (const std::string& name : OS::findFiles(folder.string(), "*.*", OS::entryKind::folders))
        names.push_back(OS::fromUtf8(name));
}

// Drops comments and text between tags, so that an index into the result is the position among
// elements, which is how openFromXML finds jaws and teeth.
std::vector<xmlNode*> elementChildren(xmlNode& node)
{
    std::vector<xmlNode*> out;
    for (int i = 0; i < node.getSlavesCount(); ++i)
        if (node.getSlaveAtIndex(i)->getType() == IO::XML::XML_NODE_ELEMENT)
            out.push_back(node.getSlaveAtIndex(i));
    return out;
}

unsigned int crownNumber(int jaw, int tooth)
{
    return workSheet::getCrownNumber(jaw == 0 ? workSheet::UPPER_CROWN : workSheet::LOWER_CROWN,
                                     applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                     static_cast<unsigned int>(tooth));
}

} // namespace

std::filesystem::path bracketsLibraryDescriptor::getRootFolder()
{
    if (!rootOverride().empty())
        return rootOverride();
    return OS::executableFolder() / "brackets";
}

// Takes effect for later calls on all descriptors, since the root is looked up anew each time.
// Passing an empty path brings back the folder beside the executable.
void bracketsLibraryDescriptor::setRootFolder(const std::filesystem::path& root)
{
    rootOverride() = root;
}

bool bracketsLibraryDescriptor::isSafeName(const wstring& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    // Both kinds of slash are refused on every platform. A colon can name a drive or a stream on
    // Windows, and a zero character would cut the name short in C-string file calls.
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == 0)
            return false;
    return true;
}

void bracketsLibraryDescriptor::findBrand(std::vector<wstring>& names)
{
    listFolders(getRootFolder(), names);
}

void bracketsLibraryDescriptor::findModel(const wstring& brand, std::vector<wstring>& names)
{
    // Cleared before the check, so a refused brand yields an empty list rather than the caller's
    // old entries.
    names.clear();
    if (!isSafeName(brand))
        return;
    listFolders(child(getRootFolder(), brand), names);
}

void bracketsLibraryDescriptor::clear()
{
    Brand.clear();
    Model.clear();
    for (auto& list : variants)
        list.clear();
}

bool bracketsLibraryDescriptor::openFromXML(const wstring& brand, const wstring& model)
{
    // Clearing comes before the checks, so after a refused name or a missing folder the object
    // holds the requested names and no variants, not the previous catalogue.
    clear();
    Brand = brand;
    Model = model;
    if (!isSafeName(brand) || !isSafeName(model)) {
        std::printf("bracketsLibraryDescriptor::openFromXML: refused brand or model name\n");
        return false;
    }
    const std::filesystem::path brandFolder = child(getRootFolder(), brand);
    if (!OS::folderExists(brandFolder.string()))
        return false;
    const std::filesystem::path modelFolder = child(brandFolder, model);
    if (!OS::folderExists(modelFolder.string()))
        return false;
    return openFromXML(modelFolder / catalogueName);
}

bool bracketsLibraryDescriptor::openFromXML(const std::filesystem::path& path)
{
    xmlDocument document;
    if (!document.readFromFile(path.string())) {
        std::printf("bracketsLibraryDescriptor::openFromXML: cannot read %s\n", path.string().c_str());
        return false;
    }
    xmlElement* root = nullptr;
    // The search stops at the first matching element and passes over the top-level comment and
    // declaration that saveToXML writes.
    for (int i = 0; i < document.getSlavesCount() && root == nullptr; ++i) {
        xmlNode* node = document.getSlaveAtIndex(i);
        if (node->getType() == IO::XML::XML_NODE_ELEMENT && node->getValue() == "bracketsLibraryDescriptor")
            root = static_cast<xmlElement*>(node);
    }
    if (root == nullptr) {
        std::printf("bracketsLibraryDescriptor::openFromXML: no bracketsLibraryDescriptor in %s\n",
                    path.string().c_str());
        return false;
    }
    // The names in the file replace those set by the caller, and a later saveToXML picks its
    // folder from them.
    Brand = root->getAttributeValueW("Brand");
    Model = root->getAttributeValueW("Model");
    const std::vector<xmlNode*> jaws = elementChildren(*root);
    for (int jaw = 0; jaw < jawCount; ++jaw) {
        // Jaws and teeth are matched by position, and their tag names are not looked at: the first
        // element is jaw 0, the upper one. Reordering elements in the file would therefore move
        // variants to other teeth.
        if (jaw >= static_cast<int>(jaws.size()))
            return false;
        const std::vector<xmlNode*> teeth = elementChildren(*jaws[static_cast<std::size_t>(jaw)]);
        for (int tooth = 0; tooth < toothCount; ++tooth) {
            if (tooth >= static_cast<int>(teeth.size()))
                return false;
            // The lists lie in one flat array, 16 to a jaw: jaw 1, tooth 3 is entry 1 * 16 + 3 =
            // 19.
            std::vector<bracketVariant>& list = getVariants(jaw, tooth);
            list.clear();
            for (xmlNode* node : elementChildren(*teeth[static_cast<std::size_t>(tooth)])) {
                // The cast is valid because elementChildren returns element nodes only.
                const auto* element = static_cast<const xmlElement*>(node);
                list.push_back({wstring(element->getAttributeValueW("Bracket")), wstring(element->getAttributeValueW("Jig")),
                                wstring(element->getAttributeValueW("JigAux"))});
            }
        }
    }
    return true;
}

bool bracketsLibraryDescriptor::saveToXML() const
{
    // Brand and Model are public and may also come from a file, so they are checked again before a
    // folder is created from them.
    if (!isSafeName(Brand) || !isSafeName(Model)) {
        std::printf("bracketsLibraryDescriptor::saveToXML: refused brand or model name\n");
        return false;
    }
    const std::filesystem::path modelFolder = child(child(getRootFolder(), Brand), Model);
    if (!OS::createFolder(modelFolder.string()))
        return false;

    xmlDocument document;
    IO::XML::xmlComment("bracket library catalogue").connect(&document, true);
    IO::XML::xmlDeclaration("1.0", "", "").connect(&document, true);
    xmlElement root("bracketsLibraryDescriptor");
    root.setAttribute("Brand", Brand);
    root.setAttribute("Model", Model);
    const char* const jawNames[jawCount] = {"upperJaw", "lowerJaw"};
    for (int jaw = 0; jaw < jawCount; ++jaw) {
        xmlElement jawElement(jawNames[jaw]);
        for (int tooth = 0; tooth < toothCount; ++tooth) {
            // A tooth without variants still gets its element. The reader counts positions and
            // fails when one of the 16 is absent.
            xmlElement toothElement("T-" + std::to_string(crownNumber(jaw, tooth)));
            const std::vector<bracketVariant>& list = getVariants(jaw, tooth);
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Pads the index to two digits: variant 3 becomes "V-03" and variant 12 "V-12".
                xmlElement variant((i < 10 ? "V-0" : "V-") + std::to_string(i));
                variant.setAttribute("Bracket", list[i].Bracket);
                variant.setAttribute("Jig", list[i].Jig);
                variant.setAttribute("JigAux", list[i].JigAux);
                variant.connect(&toothElement, true);
            }
            toothElement.connect(&jawElement, true);
        }
        jawElement.connect(&root, true);
    }
    root.connect(&document, true);
    return document.writeToFile((modelFolder / catalogueName).string());
}

// Works on a local catalogue and writes it over whatever file is there, so the caller must first
// make sure that none exists.
void bracketsLibraryDescriptor::createBracketsLibraryDescriptor(const wstring& brand, const wstring& model)
{
    if (!isSafeName(brand) || !isSafeName(model))
        return;
    const std::filesystem::path modelFolder = child(child(getRootFolder(), brand), model);
    bracketsLibraryDescriptor catalogue;
    catalogue.Brand = brand;
    catalogue.Model = model;
    bool found = false;
    for (const std::string& file : OS::findFiles(modelFolder.string(), "*.bm")) {
        // The number is searched for anywhere in the file name, so one file can serve several
        // teeth: "a11_21.bm" is offered on both 11 and 21.
        for (int jaw = 0; jaw < jawCount; ++jaw)
            for (int tooth = 0; tooth < toothCount; ++tooth)
                if (file.find(std::to_string(crownNumber(jaw, tooth))) != std::string::npos) {
                    catalogue.getVariants(jaw, tooth).push_back({OS::fromUtf8(file), wstring(), wstring()});
                    found = true;
                }
    }
    // When no file matches, nothing is written, and the next convertOldBrackets tries the folder
    // again.
    if (found && !catalogue.saveToXML())
        std::printf("bracketsLibraryDescriptor::createBracketsLibraryDescriptor: cannot write the catalogue\n");
}

void bracketsLibraryDescriptor::convertOldBrackets()
{
    std::vector<wstring> brands;
    findBrand(brands);
    for (const wstring& brand : brands) {
        std::vector<wstring> models;
        findModel(brand, models);
        // The existence test keeps catalogues that are already there, perhaps with jigs entered,
        // from being replaced by ones derived from file names.
        for (const wstring& model : models)
            if (!OS::fileExists((child(child(getRootFolder(), brand), model) / catalogueName).string()))
                createBracketsLibraryDescriptor(brand, model);
    }
}

} // namespace NUX::KNOBWRIGHT
