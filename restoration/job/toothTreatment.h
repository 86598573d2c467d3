// What a restoration job knows about one tooth position of one jaw: the work
// to be done (work type, milling mode, material), the tooth's parameter set
// and every intermediate result of the design steps. Written as the element
// "Tooth" of the treatment file with one mesh file per result, named
// "<list prefix>_<upper|lower|multidie>_<position as two digits>".
#pragma once

#include "restoration/settings/toothSettingsInterface.h"

#include "engine_types/math/point.h"
#include "engine_types/mesh/globalManipulatorState.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "framework_types/modelDataBase.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::PONTICA {

// The preparation margin of a tooth: an engine polyline that can take the
// points of any other polyline.
class marginlineDescriptor : public MESH::EDITING::MODIFIER::polylineDescriptor {
public:
    marginlineDescriptor() = default;
    marginlineDescriptor(const marginlineDescriptor&) = default;
    marginlineDescriptor& operator=(const marginlineDescriptor&) = default;
    ~marginlineDescriptor() override = default;
    // Replaces the control points, the values and the current point.
    marginlineDescriptor& operator=(const MESH::EDITING::MODIFIER::polylineDescriptor& o);
};

class toothTreatment {
public:
    toothTreatment(std::uint64_t jaw, std::uint64_t position, std::uint64_t crownNumber);
    toothTreatment(const toothTreatment&) = default;
    toothTreatment& operator=(const toothTreatment&) = default;
    virtual ~toothTreatment() = default;

    // Nothing for a type outside 0..6; otherwise one "Tooth" element under
    // parent with its mesh files in folder. False when a mesh file could not
    // be written.
    virtual bool saveToXML(IO::XML::xmlNode* parent, const wstring& folder, bool multiDie) const;
    // Resets, then reads what the element holds (attributes only where
    // present, parameters on top of the settings' configuration). True.
    virtual bool openFromXML(toothSettingsInterface* settings, IO::XML::xmlElement& element);

    // Work type 7, axis 0, material 1, parameters, direction, states and
    // library name reset always; the results only where their flag is set.
    void onNew(bool margin, bool bottom, bool interface, bool adapted, bool shrink);
    void cloneTo(toothTreatment* target, std::vector<wstring>& files, bool margin, bool bottom, bool interface,
                 bool adapted, bool shrink) const;
    void cloneTo(toothTreatment* target) const;

    std::uint64_t getIndexGroup() const { return jaw_; }
    std::uint64_t getIndex() const { return position_; }
    std::uint64_t getNumber() const { return crownNumber_; }
    // First mesh of the list holding the final result of the work type
    // (shrunk: 0, 3; adapted: 1, 4; minimum thickness: 2), else null.
    MESH::EDITING::editMeshNode* getReconstructionTypeMesh();

    bool isNull() const { return reconstructionType >= TRT_NONE || reconstructionType < 0; }
    bool isValidMarginline() const;
    bool isValidInterface() const;
    bool isValidPlacementCorrection() const;
    bool isValidAdaption() const;
    bool isValidShrink() const;
    bool isValidReconstructionType() const;
    bool needToComputeMarginline() const { return isType(0, 2); }
    bool needToComputeInterface() const { return isType(0, 2); }
    bool needToComputePlacementCorrection() const { return isType(0, 1) || isType(3, 4); }
    bool needToComputeAdaption() const { return needToComputePlacementCorrection(); }
    bool needToComputeShrinking() const { return reconstructionType == TRT_COPING || reconstructionType == TRT_REDUCED_PONTIC; }
    bool needToComputeConnection() const { return isType(0, 4); }
    bool needToComputeMerging() const { return isType(0, 4); }

    std::int32_t reconstructionType = TRT_NONE;
    std::int32_t axisType = AT_3_4_AXIS;
    std::int32_t materialType = MT_PMMA;
    toothSettingsInterface::toothWorkConfigurationTypeInterface parameters;
    marginlineDescriptor marginline;
    mutable modelDataBase CrownBottom{1};
    MATH::point3<float> insertionDirection{0, 0, 0};
    mutable modelDataBase CrownInterface{1};
    mutable modelDataBase CrownBorder{1};
    mutable modelDataBase CrownMinimumTickness{1};
    wstring teethLibraryName = u"Default";
    MESH::EDITING::MANIPULATOR::globalManipulatorState ToothLocalOrigoState;
    MESH::EDITING::MANIPULATOR::globalManipulatorState ToothManipulatorState;
    mutable modelDataBase CrownAdapted{1};
    mutable modelDataBase CrownShrink{1};

private:
    bool isType(int first, int last) const { return reconstructionType >= first && reconstructionType <= last; }
    void resetWork();

    std::uint64_t jaw_;
    std::uint64_t position_;
    std::uint64_t crownNumber_;
};

} // namespace NUX::PONTICA
