/*
 * Holds the work settings and step results of one tooth, copies them to another tooth and stores
 * them as a "Tooth" element. The work type steers much of this: it selects the parameters in use,
 * the list that holds the final mesh and the test that tells whether that result is ready.
 * Settings are reset together by resetWork, while onNew and cloneTo touch results by flag.
 * openFromXML first resets everything through onNew and then lays the element's content over it,
 * so a part that saveToXML left out comes back with its reset value.
 */
#include "restoration/job/toothTreatment.h"

#include "restoration/job/recordFiles.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <string>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::PONTICA {

// Takes a base polyline, so it can copy from descriptors that are not margin lines. The self test
// matters because clearing the control points would otherwise empty the source before it is read.
marginlineDescriptor& marginlineDescriptor::operator=(const MESH::EDITING::MODIFIER::polylineDescriptor& o)
{
    if (&o == this)
        return *this;
    controlPoints.clear();
    controlPoints.reserve(o.controlPoints.size());
    for (const auto& p : o.controlPoints)
        controlPoints.push_back(p);
    values = o.values;
    currentControlPoint = o.currentControlPoint.cV();
    return *this;
}

// Jaw, position and crown number identify the record: onNew and cloneTo leave them alone, while
// openFromXML replaces them with those of the element.
toothTreatment::toothTreatment(std::uint64_t jaw, std::uint64_t position, std::uint64_t crownNumber)
    : jaw_(jaw), position_(position), crownNumber_(crownNumber)
{
    CrownAdapted.flags.addFlag(1 | 2);
    // The model lists were just built empty, as a reset leaves them: only
    // the work settings and the margin line take their reset values.
    resetWork();
    marginline.clear();
}

// Touches neither the margin line nor a model list, so cloneTo can call it on a target whose
// results must survive.
void toothTreatment::resetWork()
{
    reconstructionType = TRT_NONE;
    axisType = AT_3_4_AXIS;
    materialType = MT_PMMA;
    parameters.onNew();
    insertionDirection = MATH::point3<float>(0, 0, 0);
    ToothLocalOrigoState.reset();
    ToothManipulatorState.reset();
    teethLibraryName = u"Default";
}

// The settings are reset whatever the flags say, so a call with all flags false still removes the
// planned work but keeps the margin line and meshes. The interface flag covers three lists, which
// isValidInterface also tests together.
void toothTreatment::onNew(bool margin, bool bottom, bool interface, bool adapted, bool shrink)
{
    resetWork();
    if (margin)
        marginline.clear();
    if (bottom)
        CrownBottom.onNew();
    if (interface) {
        CrownInterface.onNew();
        CrownBorder.onNew();
        CrownMinimumTickness.onNew();
    }
    if (adapted)
        CrownAdapted.clear();
    if (shrink)
        CrownShrink.clear();
}

// Copies the settings and, by flag, the results; a result whose flag is false stays in the target
// as it was. The target keeps its own jaw, position and crown number. Cloning onto itself must
// stop here, since resetWork would wipe the settings before they are copied.
void toothTreatment::cloneTo(toothTreatment* target, std::vector<wstring>& files, bool margin, bool bottom,
                             bool interface, bool adapted, bool shrink) const
{
    if (target == nullptr || target == this)
        return;
    target->resetWork();
    target->reconstructionType = reconstructionType;
    target->axisType = axisType;
    target->materialType = materialType;
    // The parameters the new work type uses (the steps read these flags).
    target->parameters.setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE(reconstructionType));
    // The table holds pointers, so the copy goes through them to the values. Copying the pointers
    // would tie the target's table to this tooth's parameters.
    for (int i = 0; i < propertyCount; ++i)
        *target->parameters.propertyTable[i] = *parameters.propertyTable[i];
    // The cast picks the assignment that takes a base polyline, which replaces control points,
    // values and current point and nothing else.
    if (margin)
        target->marginline = static_cast<const MESH::EDITING::MODIFIER::polylineDescriptor&>(marginline);
    if (bottom)
        CrownBottom.cloneTo(&target->CrownBottom, files);
    target->insertionDirection = insertionDirection;
    if (interface) {
        CrownInterface.cloneTo(&target->CrownInterface, files);
        CrownBorder.cloneTo(&target->CrownBorder, files);
        CrownMinimumTickness.cloneTo(&target->CrownMinimumTickness, files);
    }
    target->ToothLocalOrigoState = ToothLocalOrigoState;
    target->ToothManipulatorState = ToothManipulatorState;
    target->teethLibraryName = teethLibraryName;
    if (adapted)
        CrownAdapted.cloneTo(&target->CrownAdapted, files);
    if (shrink)
        CrownShrink.cloneTo(&target->CrownShrink, files);
}

// Settings only: with every flag false no list is cloned and the target's margin line and meshes
// stay.
void toothTreatment::cloneTo(toothTreatment* target) const
{
    std::vector<wstring> files;
    cloneTo(target, files, false, false, false, false, false);
}

// The mesh stays owned by its list. A non-null result may still have no faces;
// isValidReconstructionType makes that check for the types handled here.
MESH::EDITING::editMeshNode* toothTreatment::getReconstructionTypeMesh()
{
    switch (reconstructionType) {
    case TRT_COPING:
    case TRT_REDUCED_PONTIC:
        return firstMesh(CrownShrink);
    case TRT_ANATOMIC_CROWN:
    case TRT_ANATOMIC_PONTIC:
        return firstMesh(CrownAdapted);
    case TRT_OFFSET_COPING:
        return firstMesh(CrownMinimumTickness);
    default:
        return nullptr;
    }
}

bool toothTreatment::isValidMarginline() const
{
    // Control points alone are not enough: the bottom mesh must exist with faces too.
    return !marginline.controlPoints.empty() && hasMesh(CrownBottom);
}

bool toothTreatment::isValidInterface() const
{
    return hasMesh(CrownInterface) && hasMesh(CrownBorder) && hasMesh(CrownMinimumTickness);
}

// The reset state counts as no correction, and saveToXML uses this test to decide whether the two
// states are written.
bool toothTreatment::isValidPlacementCorrection() const
{
    return ToothManipulatorState.getCurrentMatrix() != MATH::matrix4<float>::identity();
}

bool toothTreatment::isValidAdaption() const
{
    return hasMesh(CrownAdapted);
}

bool toothTreatment::isValidShrink() const
{
    return hasMesh(CrownShrink);
}

// An offset coping needs all three interface meshes, although its final mesh is the minimum
// thickness one alone. A missing tooth or an antagonist has no mesh to wait for and passes at
// once; an unset type fails.
bool toothTreatment::isValidReconstructionType() const
{
    switch (reconstructionType) {
    case TRT_COPING:
    case TRT_REDUCED_PONTIC:
        return isValidShrink();
    case TRT_ANATOMIC_CROWN:
    case TRT_ANATOMIC_PONTIC:
        return isValidAdaption();
    case TRT_OFFSET_COPING:
        return isValidInterface();
    case TRT_MISSING_TOOTH:
    case TRT_ANTAGONIST:
        return true;
    default:
        return false;
    }
}

namespace {

void addTextChild(xmlElement* parent, const char* name, const std::string& text)
{
    xmlElement* e = xmlElement(name).connect(parent, true);
    if (e != nullptr)
        IO::XML::xmlText(text).connect(e, true);
}

// The value is read as a signed int and sign-extended, so -1 becomes the largest 64-bit value,
// which saveToXML's cast to int turns back into -1. When the query fails, out keeps its value.
void readUnsigned64(const xmlElement& e, const char* name, std::uint64_t& out)
{
    int v = 0;
    if (e.queryIntValue(name, v))
        out = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

} // namespace

bool toothTreatment::saveToXML(xmlNode* parent, const wstring& folder, bool multiDie) const
{
    // A position without planned work is not an error, so it reports success and leaves the parent
    // unchanged.
    if (reconstructionType < TRT_COPING || reconstructionType > TRT_ANTAGONIST)
        return true;
    xmlElement* tooth = xmlElement("Tooth").connect(parent, true);
    if (tooth == nullptr)
        return false;

    // In a multi-die job the text number comes from the position: position 3 gives 104. The
    // "Number" attribute below keeps the crown number, and that attribute is the one openFromXML
    // reads.
    addTextChild(tooth, "Number", std::to_string(multiDie ? position_ + 101 : crownNumber_));
    addTextChild(tooth, "ReconstructionType", reconstructionTypeName(reconstructionType));
    const unsigned int implant = parameters.implant.value.cV();
    // Other implant values write no "ImplantType" element.
    if (implant == IMPLANT_NONE)
        addTextChild(tooth, "ImplantType", "None");
    else if (implant == IMPLANT_CUSTOM_ABUTMENT)
        addTextChild(tooth, "ImplantType", "CustomAbutment");
    addTextChild(tooth, "SituScan", parameters.separateScan.value.cV() ? "true" : "false");
    addTextChild(tooth, "SeparateGingivaScan", parameters.separateGingivaScan.value.cV() ? "true" : "false");
    addTextChild(tooth, "PreparationType", preparationTypeName(preparationTypeOf(reconstructionType)));

    tooth->setAttribute("Number", static_cast<int>(crownNumber_));
    tooth->setAttribute("IndexGroup", static_cast<int>(jaw_));
    tooth->setAttribute("Index", static_cast<int>(position_));
    tooth->setAttribute("ReconstructionType", reconstructionType);
    tooth->setAttribute("AxisType", axisType);
    tooth->setAttribute("MaterialType", materialType);

    // Only the work type's parameters are written: a copy selects them.
    toothSettingsInterface::toothWorkConfigurationTypeInterface selected(parameters);
    selected.setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE(reconstructionType));
    if (xmlElement* properties = xmlElement("Properties").connect(tooth, true))
        selected.saveToXML(properties);

    xmlElement* cad = xmlElement("CAD").connect(tooth, true);
    if (cad == nullptr)
        return false;
    // A record of neither jaw outside a multi-die job keeps its elements but
    // stores no meshes.
    const bool meshes = multiDie || jaw_ == 0 || jaw_ == 1;
    const std::uint32_t group = multiDie ? 0x7FFFFFFFu : static_cast<std::uint32_t>(jaw_);
    // Jaw 0, position 5 gives "_upper_05", so the bottom mesh is based on "crownBottom_upper_05";
    // in a multi-die job the same position gives "_multidie_05".
    const std::string suffix =
        std::string("_") + (multiDie ? "multidie" : jaw_ == 0 ? "upper" : "lower") + "_" + twoDigits(position_);
    bool ok = true;
    // The save call stands before "&& ok", so after one list fails the remaining ones are still
    // written and the failure is kept for the return value.
    const auto list = [&](modelDataBase& l, const char* element, const char* prefix) {
        if (meshes)
            ok = saveModelList(l, cad, element, group, folder, prefix + suffix) && ok;
        else
            xmlElement(element).connect(cad, true);
    };

    marginline.saveToXML(cad, std::string("Marginline"));
    list(CrownBottom, "CrownBottom", "crownBottom");
    insertionDirection.saveToXML(*cad, "InsertionDirection", "X", "Y", "Z");
    list(CrownInterface, "CrownInterface", "crownInterface");
    list(CrownBorder, "CrownBorder", "crownBorder");
    list(CrownMinimumTickness, "CrownMinimumTickness", "crownMinimumTickness");
    // Without a correction neither state is written, and reading then leaves both as onNew reset
    // them.
    if (isValidPlacementCorrection()) {
        ToothLocalOrigoState.saveToXML(cad, std::string("ToothLocalOrigoState"));
        ToothManipulatorState.saveToXML(cad, std::string("ToothManipulatorState"));
    }
    cad->setAttribute("TeethLibraryName", teethLibraryName);
    list(CrownAdapted, "CrownAdapted", "crownAdapted");
    list(CrownShrink, "CrownShrink", "crownShrink");
    return ok;
}

bool toothTreatment::openFromXML(toothSettingsInterface* settings, xmlElement& element)
{
    // The reset must come first: the reads below skip absent parts, which would otherwise keep
    // data from an earlier record.
    onNew(true, true, true, true, true);
    readUnsigned64(element, "Number", crownNumber_);
    readUnsigned64(element, "IndexGroup", jaw_);
    readUnsigned64(element, "Index", position_);
    element.queryIntValue("ReconstructionType", reconstructionType);
    element.queryIntValue("AxisType", axisType);
    element.queryIntValue("MaterialType", materialType);

    // The type has to be read by now, since the parameter selection and the reading of
    // "Properties" depend on it.
    parameters.setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE(reconstructionType));
    std::printf("%llu %llu,%llu -> %d -> %s\n", static_cast<unsigned long long>(crownNumber_),
                static_cast<unsigned long long>(jaw_), static_cast<unsigned long long>(position_), reconstructionType,
                reconstructionTypeName(reconstructionType));

    if (xmlElement* properties = element.findNode("Properties"))
        parameters.openFromXML(settings, TOOTH_RECONSTRUCTION_TYPE(reconstructionType), AXIS_TYPE(axisType),
                               MATERIAL_TYPE(materialType), *properties);

    if (xmlElement* cad = element.findNode("CAD")) {
        if (xmlElement* m = cad->findNode("Marginline"))
            marginline.openFromXML(*m);
        openModelList(CrownBottom, *cad, "CrownBottom");
        openModelList(CrownInterface, *cad, "CrownInterface");
        openModelList(CrownBorder, *cad, "CrownBorder");
        openModelList(CrownMinimumTickness, *cad, "CrownMinimumTickness");
        if (xmlElement* d = cad->findNode("InsertionDirection"))
            insertionDirection.openFromXML(*d, "X", "Y", "Z");
        xmlElement* manipulator = cad->findNode("ToothManipulatorState");
        xmlElement* origo = cad->findNode("ToothLocalOrigoState");
        // The two states belong together: one without the other is ignored, and a manipulator
        // state lacking its reference or current part resets both.
        if (manipulator != nullptr && origo != nullptr) {
            ToothManipulatorState.openFromXML(*manipulator);
            ToothLocalOrigoState.openFromXML(*origo);
            if (ToothManipulatorState.reference.empty() || ToothManipulatorState.current.empty()) {
                ToothManipulatorState.reset();
                ToothLocalOrigoState.reset();
            }
        }
        teethLibraryName = cad->getAttributeValueW("TeethLibraryName");
        // An empty name would select no library folder, so it falls back to the name resetWork
        // sets.
        if (teethLibraryName.empty())
            teethLibraryName = u"Default";
        // The results of these calls are not checked: a list without its element stays empty as
        // onNew left it, and the tooth still counts as read.
        openModelList(CrownAdapted, *cad, "CrownAdapted");
        openModelList(CrownShrink, *cad, "CrownShrink");
    }
    return true;
}

} // namespace NUX::PONTICA
