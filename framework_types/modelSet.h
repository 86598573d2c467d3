// One set of arch models of a case: the upper and lower mesh with their file
// names, current and open-mouth transforms, flags and creation time. The
// program's model set derives from it and adds its measurements and setups.
//
// Model-set element (inside the case record's "ModelSets" or "AuxModelSets"):
// attributes "Flags" (the whole flag word, for the bits the others do not
// name; records of other writers may lack it), "LocalOrigo", "VirtualBase",
// "Ghost0", "Ghost1" (1 when set);
// child "Date" (the creation time: "Year", "Month", "DayOfWeek", "Day",
// "Hour", "Minute", "Second", "Milliseconds"); child "Meshes" with "Mesh0"
// (upper) and "Mesh1" (lower), each with "MeshFilename"; the four transforms
// ("CurrentUpperTransform", "CurrentLowerTransform",
// "OpendMouthUpperTransform", "OpendMouthLowerTransform") are written in
// "Mesh0".
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::IO::XML {
class xmlElement;
}
namespace NUX::SYSTEM {
class callBack;
}
class applicationInterface;

// The creation time, laid out as the Windows build's SYSTEMTIME.
struct SYSTEMTIME {
    std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    std::uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
    bool operator==(const SYSTEMTIME&) const = default;
};

class modelSet {
public:
    enum AUX_MODEL_TYPE : NUX::ulong32 {
        AUX_GINGIVA = 0,
        AUX_WAXUP = 1,
        AUX_BONE = 2,
        AUX_ROOT = 3,
        AUX_3DFACE = 4,
        AUX_COUNT = 5,
        MAIN_MODEL = 0x7FFFFFFF,
    };
    // Flag-word bits.
    enum : int { FLAG_LOCAL_ORIGO = 1, FLAG_VIRTUAL_BASE = 2, FLAG_GHOST0 = 4, FLAG_GHOST1 = 8 };

    modelSet(AUX_MODEL_TYPE kind, const NUX::wstring& casePath);
    modelSet(const modelSet&) = default;
    modelSet& operator=(const modelSet&) = default;
    virtual ~modelSet() = default;

    virtual const NUX::wstring& getCasePath() const { return casePath; }
    // Empties meshes, names and flags; transforms become identity.
    virtual void onNew();
    // Loads the two meshes from their files in path (or the case path when
    // path is empty); with onlyMissing only meshes without faces.
    virtual bool loadModelsAsNxmFromFile(bool onlyMissing, const NUX::wstring& path);
    virtual bool loadModelsFromFile(bool onlyMissing, const NUX::wstring& path);
    // matrices[0] and [1] are applied to the upper and lower mesh and
    // multiplied onto the current transforms.
    virtual void transform(const std::vector<NUX::MATH::matrix4<float>>& matrices);
    virtual void transform(const NUX::MATH::matrix4<float>& matrix);
    // Copies this set into target (the whole flag word, meshes, names,
    // transforms, delegate, files to delete); with swap upper and lower are
    // exchanged.
    virtual void cloneTo(modelSet* target, bool swap, std::vector<NUX::wstring>& files) const;
    // Writes the meshes that have faces into folder and this set's element
    // content into element. A mesh without a file name is given
    // "<element name>_upper.nxm" or "<element name>_lower.nxm"; a named mesh
    // that is not in memory keeps its name only when its file can be
    // provided (provideUnloadedFile). False when a mesh file cannot be written.
    virtual bool saveToXML(NUX::IO::XML::xmlElement& element, const NUX::wstring& folder,
                           NUX::SYSTEM::callBack* progress);
    // Reads what saveToXML writes (meshes are loaded by loadModelsFromFile);
    // starts with onNew. False for a malformed transform or date.
    virtual bool openFromXML(NUX::IO::XML::xmlElement& element, NUX::SYSTEM::callBack* progress);

    void setCasePath(const NUX::wstring& path)
    {
        if (&path != &casePath)
            casePath = path;
    }
    const NUX::MATH::matrix4<float>& getOpenMouthTransform(std::uint64_t i) const { return openMouthTransforms[i]; }
    const NUX::MATH::matrix4<float>& getOpenMouthUpperTransform() const { return openMouthTransforms[0]; }
    const NUX::MATH::matrix4<float>& getOpenMouthLowerTransform() const { return openMouthTransforms[1]; }
    void setOpenMouthUpperTransform(const NUX::MATH::matrix4<float>& m) { openMouthTransforms[0] = m; }
    void setOpenMouthLowerTransform(const NUX::MATH::matrix4<float>& m) { openMouthTransforms[1] = m; }
    const NUX::MATH::matrix4<float>& getCurrentTransform(std::uint64_t i) const { return currentTransforms[i]; }
    void setCurrentTransform(std::uint64_t i, const NUX::MATH::matrix4<float>& m) { currentTransforms[i] = m; }

    NUX::MESH::EDITING::editMeshNode& getMesh(unsigned int jaw, bool = false) { return meshes_[jaw & 1u]; }
    const NUX::MESH::EDITING::editMeshNode& getMesh(unsigned int jaw) const { return meshes_[jaw & 1u]; }
    void setFilename(unsigned int jaw, const NUX::wstring& name) { fileNames[jaw & 1u] = name; }
    const NUX::wstring& getFilename(unsigned int jaw) const { return fileNames[jaw & 1u]; }
    // Lists the mesh files for deletion once the case has been saved.
    void addFilenameToDeleteAfterSave(const std::vector<NUX::wstring>& files);
    const std::vector<NUX::wstring>& getFilenamesToDeleteAfterSave() const { return toDelete; }
    void setCreationTime(const SYSTEMTIME& time) { creationTime = time; }
    const SYSTEMTIME& getCreationTime() const { return creationTime; }
    // The virtual-base matrices are the open-mouth pair.
    void setVirtualBaseFlag(const NUX::MATH::matrix4<float>& upper, const NUX::MATH::matrix4<float>& lower);
    bool isVirtualBaseFlag() const { return flags.isSet(FLAG_VIRTUAL_BASE); }
    void setLocalOrigoFlag() { flags.addFlag(FLAG_LOCAL_ORIGO); }
    bool isLocalOrigoFlag() const { return flags.isSet(FLAG_LOCAL_ORIGO); }
    void setGhostFlag(std::uint64_t jaw) { flags.addFlag(jaw == 0 ? FLAG_GHOST0 : FLAG_GHOST1); }
    bool isGhostFlag(std::uint64_t jaw) const { return flags.isSet(jaw == 0 ? FLAG_GHOST0 : FLAG_GHOST1); }
    AUX_MODEL_TYPE getKind() const { return static_cast<AUX_MODEL_TYPE>(kind); }

    // Steps of applyALotOfFilter, chosen by the bits of its `steps` mask.
    enum FILTER_STEP : NUX::ulong32 {
        FILTER_DUPLICATE_VERTICES = 1,
        FILTER_DUPLICATE_FACES = 2,
        FILTER_DEGENERATE_FACES = 4,
        FILTER_NON_MANIFOLD_FACES = 8,
        FILTER_NON_MANIFOLD_VERTICES = 16,
        FILTER_ISOLATED_PIECES = 32,
        FILTER_ZERO_AREA_RELAXATION = 64,
        FILTER_HOLES = 128,
        FILTER_COMPACT = 256
    };
    // The clean-up of a scanned or cut model, in this order: coincident
    // vertices merged, duplicate, degenerate and non-manifold faces and
    // non-manifold vertices removed, pieces of fewer than `minPieceFaces`
    // faces removed, zero-area faces relaxed (`relaxPasses` passes), then,
    // with `fillHoles`, the holes of at most `maxHoleEdges` border edges and
    // a box diagonal of at most `maxHoleDiameter` closed (refined from
    // `refineMinBorderEdges` border edges on, faired with `fair`, relaxed
    // `holeRelaxPasses` passes), and the deleted elements compacted away.
    // Normals and adjacency are current on return. False when nothing of
    // the mesh is left (the mesh is then empty) or a step failed; a failed
    // hole filling leaves the holes open and the rest of the clean-up done.
    static bool applyALotOfFilter(NUX::MESH::EDITING::editMeshNode& mesh, NUX::ulong32 steps, bool fillHoles,
                                  bool fair, NUX::ulong32 minPieceFaces, NUX::ulong32 refineMinBorderEdges,
                                  NUX::ulong32 relaxPasses, NUX::ulong32 maxHoleEdges, NUX::ulong32 holeRelaxPasses,
                                  float maxHoleDiameter, NUX::SYSTEM::callBack* progress = nullptr);

    applicationInterface* application = nullptr;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> changeDelegate;
    NUX::wstring casePath;
    std::int32_t kind;
    NUX::SYSTEM::flags<int> flags;
    NUX::wstring fileNames[2];
    SYSTEMTIME creationTime;
    std::uint8_t reserved[16] = {};
    std::vector<NUX::wstring> toDelete;
    NUX::MATH::matrix4<float> currentTransforms[2];
    NUX::MATH::matrix4<float> openMouthTransforms[2];

private:
    NUX::MESH::EDITING::editMeshNode meshes_[2];
};
