// The job's records that belong to groups of teeth: a bridge connector
// between two teeth of a jaw, the stitched mesh of connectors with their
// crowns, and the merged mesh of a group of teeth. Each writes one element of
// the treatment file with its mesh in a file next to it; a record without a
// mesh with faces writes nothing.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "framework_types/modelDataBase.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

class applicationInterface;

namespace NUX::IO::XML {
class xmlElement;
}

namespace NUX::PONTICA {

class connectionDescriptor {
public:
    explicit connectionDescriptor(std::uint64_t jaw);
    connectionDescriptor(const connectionDescriptor&) = default;
    connectionDescriptor& operator=(const connectionDescriptor&) = default;
    virtual ~connectionDescriptor() = default;

    // "ConnectorDescriptor" with the mesh file "connector_<upper|lower>_AA_BB".
    virtual bool saveToXML(IO::XML::xmlElement* parent, const wstring& folder) const;
    // Resets with the mesh, then reads what is present. True.
    virtual bool openFromXML(IO::XML::xmlElement& element);

    // Tooth indices and faces all ones, points zero, polylines empty; the
    // mesh list only when `mesh`.
    void onNew(bool mesh);
    // The target's jaw stays.
    void cloneTo(connectionDescriptor* target, std::vector<wstring>& files, bool mesh) const;

    std::uint64_t getIndexGroup() const { return jaw_; }
    std::uint64_t getIndexToothA() const { return indexTooth0; }
    std::uint64_t getIndexToothB() const { return indexTooth1; }
    bool isNull() const;

    std::uint32_t indexTooth0 = 0xFFFFFFFFu;
    std::uint32_t indexTooth1 = 0xFFFFFFFFu;
    MATH::point3<float> P0{0, 0, 0};
    MATH::point3<float> P1{0, 0, 0};
    std::uint32_t F0 = 0xFFFFFFFFu;
    std::uint32_t F1 = 0xFFFFFFFFu;
    MATH::point3<float> ProjDirection0{0, 0, 0};
    MATH::point3<float> ProjDirection1{0, 0, 0};
    MATH::point3<float> ProjOrigin0{0, 0, 0};
    MATH::point3<float> ProjOrigin1{0, 0, 0};
    MESH::EDITING::MODIFIER::polylineDescriptor ControlPoint0;
    MESH::EDITING::MODIFIER::polylineDescriptor ControlPoint1;
    mutable modelDataBase mesh{1};

private:
    std::uint64_t jaw_;
};

// A mesh with the list of indices it covers; the first entry is the record's
// slot in the job. Shared by the stitched-connector and merged-job records,
// which differ only in their element names.
class indexedMeshDescriptor {
public:
    struct names {
        const char* element;     // "ConnectorStitchingDescriptor" / "MergedJobDescriptor"
        const char* list;        // "IndexConnectionDescriptor" / "IndexTooth"
        const char* baseUpper;   // "connectorStitching_upper" / "mergedJobDescriptor_upper"
        const char* baseLower;
    };

    indexedMeshDescriptor(std::uint64_t jaw, const names& n) : jaw_(jaw), names_(&n) {}
    indexedMeshDescriptor(const indexedMeshDescriptor&) = default;
    indexedMeshDescriptor& operator=(const indexedMeshDescriptor&) = default;
    virtual ~indexedMeshDescriptor() = default;

    virtual bool saveToXML(IO::XML::xmlElement* parent, const wstring& folder) const;
    // False (record empty) when the list element is missing.
    virtual bool openFromXML(IO::XML::xmlElement& element);

    void onNew(bool withMesh);
    // The target's jaw stays.
    void cloneTo(indexedMeshDescriptor* target, std::vector<wstring>& files, bool withMesh) const;
    std::uint64_t getIndexGroup() const { return jaw_; }
    bool isNull() const;

    std::vector<std::uint32_t> indices;
    mutable modelDataBase mesh{1};

protected:
    std::uint64_t jaw_;
    const names* names_;
};

class connectorStitchingDescriptor : public indexedMeshDescriptor {
public:
    explicit connectorStitchingDescriptor(std::uint64_t jaw);
};

class mergedJobDescriptor : public indexedMeshDescriptor {
public:
    explicit mergedJobDescriptor(std::uint64_t jaw);
    // The tooth numbers of the listed positions in the application's crown
    // numeration (FDI without one), joined by " - ".
    wstring getIndexToothString(applicationInterface* application) const;
};

} // namespace NUX::PONTICA
