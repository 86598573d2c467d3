// The anatomic crown shapes of one teeth library, one mesh per tooth position
// of each jaw, read from "<application folder>/teethLibrary/<name>/<tooth
// number>.tlm" (native mesh format, tooth numbers in FDI). Each loaded mesh
// carries its feature points as the per-vertex channel
// "AnatomyFeaturePoints" (1 on a feature vertex, 0 elsewhere; it follows the
// vertices through compaction) and the tooth number as its name.
//
// Copies share the loaded meshes: clear() on one copy drops only that copy's
// references, so no copy ever sees a mesh another copy freed.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osTypes.h"

#include <memory>
#include <vector>

class applicationInterface;

namespace NUX::PONTICA {

inline constexpr const char* anatomyFeaturePointsChannel = "AnatomyFeaturePoints";

// The feature-point vertices of a library mesh, in increasing order (empty
// without the channel).
std::vector<unsigned> anatomyFeaturePointsOf(const MESH::editMesh& mesh);

class teethLibrary {
public:
    teethLibrary() = default;
    teethLibrary(const teethLibrary&) = default;
    teethLibrary& operator=(const teethLibrary&) = default;
    virtual ~teethLibrary() = default;

    // Clears, then reads the library `name` below the executable's folder.
    void loadLibrary(applicationInterface* application, const wstring& name);
    // The same below applicationFolder. A name that is not a plain folder
    // name inside "teethLibrary" loads nothing. Missing files leave null
    // entries; an unreadable file too (with one diagnostic line).
    void loadLibraryFrom(const wstring& applicationFolder, const wstring& name);
    void clear();
    // No mesh in either jaw.
    bool isNull() const;
    const wstring& getLibraryName() const { return name_; }

    // The crown of (jaw 0/1, position 0..15), or null.
    MESH::EDITING::editMeshNode* getCrown(std::uint64_t jaw, std::uint64_t position) const;

private:
    std::vector<std::shared_ptr<MESH::EDITING::editMeshNode>> upper_;
    std::vector<std::shared_ptr<MESH::EDITING::editMeshNode>> lower_;
    wstring name_;
};

} // namespace NUX::PONTICA
