/*
 * Keeps a list of meshes beside a parallel list of file names and moves both between memory, a
 * case folder and XML. Opening takes two stages: openFromXML reads just the file names and leaves
 * blank meshes, and load later reads the geometry those names point to. The public save methods
 * all end in save, which settles a file name, writes or provides the file and then records the
 * name. meshes and fileNames are indexed together, so code that resizes one must resize the other.
 */
#include "framework_types/modelDataBase.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/mesh/meshFiles.h"
#include "engine_types/system/callBack.h"
#include "framework_types/caseSaveSession.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

using NUX::wstring;
using NUX::IO::XML::xmlElement;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// The result keeps its dot, so a.STL gives .stl, and a path without a dot gives an empty string.
wstring lowerExtension(const wstring& path)
{
    const auto dot = path.find_last_of(u'.');
    if (dot == wstring::npos)
        return {};
    wstring ext = path.substr(dot);
    for (auto& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return ext;
}

// An empty folder returns the bare name, as a leading slash would turn it into a path from the
// root.
wstring joinPath(const wstring& folder, const wstring& name)
{
    if (folder.empty())
        return name;
    const char16_t last = folder.back();
    return (last == u'/' || last == u'\\') ? folder + name : folder + u"/" + name;
}

} // namespace

bool provideUnloadedFile(const wstring& folder, const wstring& sourceName, const wstring& name)
{
    using NUX::CASEFILES::caseSaveSession;
    if (sourceName.empty())
        return false;
    if (caseSaveSession* session = caseSaveSession::forFolder(folder)) {
        const auto result = session->provide(sourceName, name);
        return result == caseSaveSession::provided::kept || result == caseSaveSession::provided::copied;
    }
    // Outside a case save the file must already be in the folder.
    if (!NUX::OS::fileExists(joinPath(folder, sourceName)))
        return false;
    // With equal names the existing file already serves, and copy_file treats copying a file onto
    // itself as an error.
    if (sourceName == name)
        return true;
    std::error_code ec;
    // The overload with an error code reports a failed copy as false instead of throwing. A file
    // already present under name is replaced.
    return std::filesystem::copy_file(NUX::OS::toFsPath(joinPath(folder, sourceName)),
                                      NUX::OS::toFsPath(joinPath(folder, name)),
                                      std::filesystem::copy_options::overwrite_existing, ec);
}

bool readModelFile(editMeshNode& mesh, const wstring& path)
{
    const auto fsPath = NUX::OS::toFsPath(path);
    const wstring ext = lowerExtension(path);
    // Reading goes into a local mesh that replaces the node's mesh after success, so a failed read
    // leaves the old geometry in place.
    NUX::MESH::editMesh read;
    bool ok = false;
    if (ext == u".stl")
        ok = NUX::MESH::FILES::readStl(read, fsPath, true);
    else if (ext == u".ply")
        ok = NUX::MESH::FILES::readPly(read, fsPath);
    else
        ok = NUX::MESH::FILES::readNxm(read, fsPath);
    if (ok)
        *mesh.getEditMesh() = std::move(read);
    return ok;
}

bool writeModelFile(const editMeshNode& mesh, const wstring& path)
{
    const auto fsPath = NUX::OS::toFsPath(path);
    // An extension other than .stl and .ply, or none, means nxm. readModelFile makes the same
    // choice, so the two must change together.
    const wstring ext = lowerExtension(path);
    if (ext == u".stl")
        return NUX::MESH::FILES::writeStl(*mesh.getEditMesh(), fsPath, true);
    if (ext == u".ply")
        return NUX::MESH::FILES::writePly(*mesh.getEditMesh(), fsPath, true, true);
    return NUX::MESH::FILES::writeNxm(*mesh.getEditMesh(), fsPath, NUX::MESH::FILES::nxmOptions{});
}

modelDataBase::modelDataBase(std::uint64_t dimension) : staticDimension(dimension)
{
    if (dimension > 0) {
        meshes.resize(dimension);
        fileNames.resize(dimension);
    }
}

void modelDataBase::onNew(std::vector<wstring>& files)
{
    // Names are collected before clear erases them. What files already holds is kept.
    for (const wstring& name : fileNames)
        if (!name.empty())
            files.push_back(name);
    clear();
}

void modelDataBase::onNew()
{
    clear();
}

void modelDataBase::clear()
{
    meshes.clear();
    fileNames.clear();
    // A list with a fixed dimension goes back to that many blank entries, not to size zero: with
    // dimension 2, indexes 0 and 1 stay valid.
    if (staticDimension > 0) {
        meshes.resize(staticDimension);
        fileNames.resize(staticDimension);
    }
}

void modelDataBase::add(const editMeshNode& mesh, const wstring& fileName)
{
    // In a list with a fixed dimension the entry lands after the fixed ones: with dimension 2 and
    // nothing added yet, at index 2.
    meshes.push_back(mesh);
    fileNames.push_back(fileName);
}

bool modelDataBase::areSomeValidModels() const
{
    return std::any_of(meshes.begin(), meshes.end(), [](const editMeshNode& m) { return m.fn() > 0; });
}

void modelDataBase::unLoad()
{
    // Entries are blanked, not erased, so indexes still match fileNames. A mesh without a file
    // name cannot be brought back by load.
    for (editMeshNode& m : meshes)
        m = editMeshNode();
}

bool modelDataBase::load(applicationInterface* application, const wstring& path, modelDataBase* source,
                         NUX::SYSTEM::callBack* progress)
{
    // The old meshes are blanked because they belong to the names just replaced; a failed read
    // would otherwise leave them standing under the new names. Without another list as source, the
    // list's own names are used.
    if (source != nullptr && source != this) {
        fileNames = source->fileNames;
        meshes.assign(fileNames.size(), editMeshNode());
    }
    return load(application, path, progress, false);
}

bool modelDataBase::load(applicationInterface*, const wstring& path, NUX::SYSTEM::callBack* progress,
                         bool onlyMissing)
{
    // Brings both vectors to equal length, so that a file name's position is a valid mesh index
    // below.
    meshes.resize(fileNames.size());
    bool ok = true;
    for (std::size_t i = 0; i < fileNames.size(); ++i) {
        if (fileNames[i].empty() || (onlyMissing && meshes[i].fn() > 0))
            continue;
        // A failure is remembered but the loop goes on, so the other files still load.
        if (!readModelFile(meshes[i], joinPath(path, fileNames[i]))) {
            std::printf("modelDataBase::load: cannot read %s\n", NUX::OS::toUtf8(fileNames[i]).c_str());
            ok = false;
        }
        // Progress follows the position in the list, not the number of files read: with four
        // entries, index 1 reports 50.
        if (progress != nullptr)
            progress->setValue(100.0f * static_cast<float>(i + 1) / static_cast<float>(fileNames.size()));
    }
    return ok;
}

bool modelDataBase::needToLoad()
{
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        if (!fileNames[i].empty() && (i >= meshes.size() || meshes[i].fn() == 0))
            return true;
    return false;
}

void modelDataBase::cloneTo(modelDataBase* target, std::vector<wstring>& files) const
{
    // Cloning onto itself has to stop here, because onNew would empty the list before it is
    // copied.
    if (target == nullptr || target == this)
        return;
    // The target's former names go into files before the assignment overwrites them.
    target->onNew(files);
    *target = *this;
}

// copies selects the mode: null saves the list itself and updates its names, otherwise new names
// are appended to copies and this list's names stay as they are. A failed write returns false
// before any record is attached to element.
bool modelDataBase::save(crownSet set, unsigned int index, xmlElement* element, const wstring& folder,
                         std::vector<wstring>* copies, const wstring& prefix, bool onlyNew, const std::string& name)
{
    if (element == nullptr)
        return false;
    // Copies get names that cannot collide with the original's files.
    static std::atomic<unsigned int> copyCounter{0};
    NUX::CASEFILES::caseSaveSession* session = NUX::CASEFILES::caseSaveSession::forFolder(folder);
    xmlElement list(name.empty() ? std::string("Models") : name);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        wstring& fileName = fileNames[i];
        const bool unnamed = fileName.empty();
        if (unnamed && meshes[i].fn() == 0) {
            // A list indexed by position (tooth i is entry i, the aligner of
            // model i is entry i): an empty entry keeps its place with an
            // empty file name.
            if (staticDimension > 0 || indexedByPosition) {
                xmlElement model("Model");
                model.setAttribute("Filename", wstring());
                model.connect(&list, true);
            }
            // In other lists the blank entry is left out, so later entries move down when
            // reopened: A, blank, B comes back as A, B.
            continue;
        }
        wstring target = fileName;
        // Prefix crown, set 2, index 0 and entry 3 give crown_2_0_3.nxm; a copy adds the counter,
        // as in crown_2_0_3_copy5.nxm.
        if (unnamed || copies != nullptr) {
            std::string generated = NUX::OS::toUtf8(prefix.empty() ? wstring(u"model") : prefix) + "_" +
                                    std::to_string(set) + "_" + std::to_string(index) + "_" + std::to_string(i);
            if (copies != nullptr)
                generated += "_copy" + std::to_string(copyCounter.fetch_add(1));
            target = NUX::OS::fromUtf8(generated + ".nxm");
        }
        if (meshes[i].fn() == 0) {
            // Named but not in memory: the record may name the file only
            // when it is where the record is written.
            if (!provideUnloadedFile(folder, fileName, target)) {
                std::printf("modelDataBase::saveToXML: %s is neither loaded nor on disk; its name is dropped\n",
                            NUX::OS::toUtf8(fileName).c_str());
                // A copy must not alter the source list, so the name is cleared only when the list
                // itself is saved.
                if (copies == nullptr)
                    fileName.clear();
                xmlElement model("Model");
                model.setAttribute("Filename", wstring());
                model.connect(&list, true);
                continue;
            }
        } else if (!onlyNew || unnamed || copies != nullptr || session != nullptr ||
                   !NUX::OS::fileExists(joinPath(folder, target))) {
            // Writing is skipped just for a named mesh saved in place with onlyNew, outside a
            // session, whose file exists. The session is told of a file after its write has
            // succeeded.
            if (!writeModelFile(meshes[i], joinPath(folder, target)) ||
                (session != nullptr && !session->written(target))) {
                std::printf("modelDataBase::saveToXML: cannot write %s\n", NUX::OS::toUtf8(target).c_str());
                if (session != nullptr)
                    session->fail("cannot write " + NUX::OS::toUtf8(target));
                return false;
            }
        }
        if (copies != nullptr)
            copies->push_back(target);
        else
            fileName = target;
        xmlElement model("Model");
        model.setAttribute("Filename", target);
        model.connect(&list, true);
    }
    // Without a list name the Model records go straight under element, which is where openFromXML
    // looks when its name is empty.
    if (name.empty()) {
        for (int i = 0; i < list.getSlavesCount(); ++i)
            static_cast<xmlElement*>(list.getSlaveAtIndex(i))->connect(element, true);
        return true;
    }
    return list.connect(element, true) != nullptr;
}

bool modelDataBase::saveToXML(crownSet set, unsigned int index, xmlElement* element, const wstring& folder,
                              const wstring& prefix, bool onlyNew, const std::string& name)
{
    return save(set, index, element, folder, nullptr, prefix, onlyNew, name);
}

bool modelDataBase::saveToXML(crownSet set, bool upper, xmlElement* element, const wstring& folder,
                              const wstring& prefix, bool onlyNew, const std::string& name)
{
    // The flag becomes the index used in generated file names: 0 for upper, 1 for lower.
    return save(set, upper ? 0u : 1u, element, folder, nullptr, prefix, onlyNew, name);
}

bool modelDataBase::saveCopyToXML(crownSet set, unsigned int index, xmlElement* element, const wstring& folder,
                                  std::vector<wstring>& files, const wstring& prefix, bool onlyNew,
                                  const std::string& name)
{
    return save(set, index, element, folder, &files, prefix, onlyNew, name);
}

bool modelDataBase::saveCopyToXML(crownSet set, bool upper, xmlElement* element, const wstring& folder,
                                  std::vector<wstring>& files, const wstring& prefix, bool onlyNew,
                                  const std::string& name)
{
    return save(set, upper ? 0u : 1u, element, folder, &files, prefix, onlyNew, name);
}

bool modelDataBase::openFromXML(xmlElement* element, const std::string& name)
{
    if (element == nullptr)
        return false;
    const xmlElement* list = name.empty() ? element : element->findNode(name);
    // A missing child returns before the list is touched, so the current entries survive.
    if (list == nullptr)
        return false;
    clear();
    // clear leaves blank entries in a list with a fixed dimension. They are removed so that the
    // first Model child becomes index 0; the size then follows the XML, not the dimension.
    meshes.clear();
    fileNames.clear();
    for (int i = 0; i < list->getSlavesCount(); ++i) {
        const auto* child = list->getSlaveAtIndex(i);
        if (child->getType() != NUX::IO::XML::XML_NODE_ELEMENT || child->getValue() != "Model")
            continue;
        fileNames.emplace_back(static_cast<const xmlElement*>(child)->getAttributeValueW("Filename"));
        meshes.emplace_back();
    }
    return true;
}
