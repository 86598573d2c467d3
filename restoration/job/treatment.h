// The restoration job: for both jaws and all sixteen positions what is to be
// made of the tooth and every result of the design steps, the bridge
// connectors, stitched connectors and merged groups, and the library of
// anatomic crowns. Stored as the treatment file (root "Treatment": "Teeth",
// "Connectors", "ConnectorsStitching", "MergedJob", "AntagonistType") with
// one mesh file per result beside it.
//
// The job owns its 128 records; every slot holds a record at all times.
#pragma once

#include "restoration/job/connectionDescriptor.h"
#include "restoration/job/teethLibrary.h"
#include "restoration/job/toothTreatment.h"

#include "engine_types/system/flags.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class applicationInterface;

namespace NUX::PONTICA {

class treatment {
public:
    // Where loadAll hands each loaded mesh: the display scene's
    // updateMesh(kind, jaw, position, mesh).
    using sceneUpdate =
        std::function<void(unsigned kind, std::uint64_t jaw, std::uint64_t position, MESH::EDITING::editMeshNode*)>;

    treatment();
    // The records are owned: a job is copied with cloneTo, never by value.
    treatment(const treatment&) = delete;
    treatment& operator=(const treatment&) = delete;
    virtual ~treatment() = default;

    // Replaces the job by the file's. An unreadable file, or one without
    // "Treatment" or "Teeth", leaves the job as it was and answers false (one
    // diagnostic line). Bad records are dropped alone.
    virtual bool readFromXmlFile(toothSettingsInterface* settings, const wstring& path);
    // Writes the file and the mesh files into its folder. A job without a
    // tooth of type 0..4 writes nothing and answers true. When a mesh file
    // cannot be written the treatment file is not written (an older one stays
    // whole) and the answer is false.
    virtual bool writeToXmlFile(const wstring& path) const;

    void onNew(bool margin, bool bottom, bool interface, bool adapted, bool shrink, bool connectorMesh,
               bool stitchingMesh, bool mergedMesh);
    void cloneTo(treatment* target, std::vector<wstring>& files, bool margin, bool bottom, bool interface,
                 bool adapted, bool shrink, bool connectorMesh, bool stitchingMesh, bool mergedMesh) const;
    // Types, parameters, directions, states, names, connector data and
    // index lists; no margin lines, no meshes.
    void cloneTo(treatment* target) const;

    // Loads the model lists selected by `what` (8 bottom, 16 interface, 32
    // border, 64 minimum thickness, 256 adapted, 512 shrink, 1024 connector
    // and stitched connector, 2048 merged job) from folder, then hands each
    // slot's first meshes to `scene` (kinds 3, 4, 9, 10, 6, 7, 8, 11). False
    // when some file could not be read.
    bool loadAll(applicationInterface* application, const wstring& folder, const sceneUpdate& scene,
                 SYSTEM::flags<int> what);
    bool loadAll(applicationInterface* application, const wstring& folder, const sceneUpdate& scene);

    // Each appends the file names of the dropped meshes to files.
    void clearCrownInterface(std::uint64_t jaw, std::vector<wstring>& files);
    void clearCrownAdaption(std::uint64_t jaw, std::vector<wstring>& files);
    void clearCrownShrink(std::uint64_t jaw, std::vector<wstring>& files);
    void clearConnector(std::uint64_t jaw, std::vector<wstring>& files);
    void clearConnector(std::uint64_t jaw, std::uint64_t slot, std::vector<wstring>& files);
    void clearMergedJob(std::uint64_t jaw, std::vector<wstring>& files);
    // Drops for one jaw what a redone step (state 501..508) makes stale.
    void invalidateAfter(std::uint64_t state, std::uint64_t jaw, std::vector<wstring>& files);

    bool findConnectorFromTooth(std::uint64_t jaw, std::uint64_t tooth, std::uint64_t& out) const;
    bool findConnectorStitchingFromConnector(std::uint64_t jaw, std::uint64_t connector, std::uint64_t& out) const;
    bool findConnectorStitchingFromTooth(std::uint64_t jaw, std::uint64_t tooth, std::uint64_t& out) const;

    bool needSeparateScan(std::uint64_t jaw) const;
    bool needSeparateScanUpper() const { return needSeparateScan(0); }
    bool needSeparateScanLower() const { return needSeparateScan(1); }
    bool needSeparateGingiva(std::uint64_t jaw) const;
    bool needSeparateGingivaUpper() const { return needSeparateGingiva(0); }
    bool needSeparateGingivaLower() const { return needSeparateGingiva(1); }
    bool needModel(std::uint64_t jaw) const;
    bool needModelUpper() const { return needModel(0); }
    bool needModelLower() const { return needModel(1); }
    unsigned howManyStumpsToScan(std::uint64_t jaw) const;
    bool needToComputeMerging(std::uint64_t jaw) const;
    bool mergedJobValid(std::uint64_t jaw) const;
    bool isNull() const;
    bool isValid() const;

    // Records of a slot (jaw 0/1, slot 0..15); never null there, null outside.
    toothTreatment* tooth(std::uint64_t jaw, std::uint64_t position) const { return at(teeth_, jaw, position); }
    connectionDescriptor* connector(std::uint64_t jaw, std::uint64_t slot) const { return at(connectors_, jaw, slot); }
    connectorStitchingDescriptor* stitchedConnector(std::uint64_t jaw, std::uint64_t slot) const
    {
        return at(stitched_, jaw, slot);
    }
    mergedJobDescriptor* mergedJob(std::uint64_t jaw, std::uint64_t slot) const { return at(merged_, jaw, slot); }

    std::int32_t Mode = 0;
    teethLibrary library;

private:
    template <typename T>
    using slots = std::array<std::array<std::unique_ptr<T>, 16>, 2>;

    template <typename T>
    static T* at(const slots<T>& s, std::uint64_t jaw, std::uint64_t slot)
    {
        return jaw < 2 && slot < 16 ? s[jaw][slot].get() : nullptr;
    }
    void swapContent(treatment& other);

    slots<toothTreatment> teeth_;
    slots<connectionDescriptor> connectors_;
    slots<connectorStitchingDescriptor> stitched_;
    slots<mergedJobDescriptor> merged_;
};

} // namespace NUX::PONTICA
