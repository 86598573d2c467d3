// The meshes a descriptor owns and the model files they are saved to, with
// the small file-name and model records of the case.
//
// In XML a model list is an element holding one "Model" child per mesh with
// the attribute "Filename" (relative to the case folder). Saving writes each
// mesh that has faces to its file (nxm, or STL / PLY by the name's
// extension) in the case folder, atomically; a mesh without a file name gets
// "<prefix>_<set>_<index>_<i>.nxm". A named mesh that is not in memory keeps
// its name only when its file can be provided (provideUnloadedFile): a
// record never names a file that is not beside it.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/flags.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlElement;
}
namespace NUX::SYSTEM {
class callBack;
}
class applicationInterface;

struct model_filename_type {
    std::int32_t value;
    NUX::wstring fileName;
};

struct model_type {
    std::int32_t value;
    NUX::wstring fileName;
    NUX::MESH::EDITING::editMeshNode mesh;

    // No file name and a mesh without faces.
    bool isEmpty() const { return fileName.empty() && mesh.fn() == 0; }
};

// Reads / writes one mesh file, choosing the format by the extension (".stl",
// ".ply", otherwise nxm). False (mesh unchanged) on failure.
bool readModelFile(NUX::MESH::EDITING::editMeshNode& mesh, const NUX::wstring& path);
bool writeModelFile(const NUX::MESH::EDITING::editMeshNode& mesh, const NUX::wstring& path);
// A file a record about to be written into folder names (as name) while its
// mesh is not in memory (its file is sourceName): inside a case save the
// session keeps or copies the open case's file; otherwise the file must be
// in folder already (copied there under name when the names differ). False
// when there is no such file: the record must not name it.
bool provideUnloadedFile(const NUX::wstring& folder, const NUX::wstring& sourceName, const NUX::wstring& name);

class modelDataBase {
public:
    // The set a list belongs to (the work sheet's CROWN_SET values).
    using crownSet = std::uint32_t;

    explicit modelDataBase(std::uint64_t dimension);
    modelDataBase() : modelDataBase(0) {}
    modelDataBase(const modelDataBase&) = default;
    modelDataBase& operator=(const modelDataBase&) = default;
    virtual ~modelDataBase() = default;

    // Empties the list, appending its file names to files.
    virtual void onNew(std::vector<NUX::wstring>& files);
    virtual void onNew();
    // True when some mesh has faces.
    virtual bool areSomeValidModels() const;
    // Frees the meshes' data; the file names stay so they can be loaded again.
    virtual void unLoad();
    // Loads every mesh of source's file names from the folder path (the list
    // takes source's names); false when one cannot be read.
    virtual bool load(applicationInterface* application, const NUX::wstring& path, modelDataBase* source,
                      NUX::SYSTEM::callBack* progress);
    // Loads every mesh whose file name is set from the folder path; with
    // onlyMissing true only meshes without faces. False when one cannot be read.
    virtual bool load(applicationInterface* application, const NUX::wstring& path, NUX::SYSTEM::callBack* progress,
                      bool onlyMissing);
    // True when some named mesh has no faces (it has to be loaded).
    virtual bool needToLoad();
    virtual void cloneTo(modelDataBase* target, std::vector<NUX::wstring>& files) const;
    // Writes the meshes into folder and a "Model" child per mesh into element.
    virtual bool saveToXML(crownSet set, unsigned int index, NUX::IO::XML::xmlElement* element,
                           const NUX::wstring& folder, const NUX::wstring& prefix, bool onlyNew,
                           const std::string& name);
    virtual bool saveToXML(crownSet set, bool upper, NUX::IO::XML::xmlElement* element, const NUX::wstring& folder,
                           const NUX::wstring& prefix, bool onlyNew, const std::string& name);
    // The same, but each file gets a new name (listed in files) so the copy
    // does not share files with the original.
    virtual bool saveCopyToXML(crownSet set, unsigned int index, NUX::IO::XML::xmlElement* element,
                               const NUX::wstring& folder, std::vector<NUX::wstring>& files,
                               const NUX::wstring& prefix, bool onlyNew, const std::string& name);
    virtual bool saveCopyToXML(crownSet set, bool upper, NUX::IO::XML::xmlElement* element,
                               const NUX::wstring& folder, std::vector<NUX::wstring>& files,
                               const NUX::wstring& prefix, bool onlyNew, const std::string& name);
    // Reads the file names of the child named name (or of element itself
    // when name is empty); meshes are loaded later by load(). False when the
    // child is missing.
    virtual bool openFromXML(NUX::IO::XML::xmlElement* element, const std::string& name);

    NUX::MESH::EDITING::editMeshNode& operator[](int i) { return meshes[static_cast<std::size_t>(i)]; }
    const NUX::MESH::EDITING::editMeshNode& operator[](int i) const { return meshes[static_cast<std::size_t>(i)]; }
    const NUX::wstring& getFileName(std::uint64_t i) const { return fileNames[i]; }
    std::size_t size() const { return meshes.size(); }
    std::uint64_t getStaticDimension() const { return staticDimension; }

    // Empties the list.
    void clear();
    void clear(std::vector<NUX::wstring>& files) { onNew(files); }
    // Appends a mesh and its file name.
    void add(const NUX::MESH::EDITING::editMeshNode& mesh, const NUX::wstring& fileName);

    std::int32_t value = 0;
    NUX::SYSTEM::flags<int> flags;
    std::vector<NUX::MESH::EDITING::editMeshNode> meshes;
    std::vector<NUX::wstring> fileNames;
    std::uint64_t staticDimension = 0;
    // Entries are indexed by position without a fixed size (one aligner per
    // model of the jaw): an empty entry keeps its place when saved.
    bool indexedByPosition = false;

private:
    bool save(crownSet set, unsigned int index, NUX::IO::XML::xmlElement* element, const NUX::wstring& folder,
              std::vector<NUX::wstring>* copies, const NUX::wstring& prefix, bool onlyNew, const std::string& name);
};
