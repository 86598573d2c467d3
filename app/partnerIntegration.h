// The partner edition: recognised from the settings' partner text, it hides
// the update, help and web items of the main window and drops the binary-file
// export (thirdPartyIntegration, held by the main window); and the
// import-parameters file through which the partner's software hands a case
// over (importParamDescriptor).
//
// Import-parameters file: declaration "1.0", the comment "import parameters",
// the root "parameters" with one child per member ("Customization_ID",
// "Patient_ID", "Patient_FirstName", "Patient_SecondName",
// "Patient_DateOfBirth", "Filename_UpperJaw", "Filename_LowerJaw",
// "Filename_UpperRoots", "Filename_LowerRoots", "Filename_UpperBone",
// "Filename_LowerBone", "Filename_4DTracking", "Filename_3DFace"), each
// holding its text in the attribute "value".
#pragma once

#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>

class applicationInterface;
namespace NUX::GUI {
class guiController;
}

class thirdPartyIntegration {
public:
    static constexpr std::int32_t notPartner = 0x7FFFFFFF;

    thirdPartyIntegration() = default;
    thirdPartyIntegration(const thirdPartyIntegration&) = default;
    thirdPartyIntegration& operator=(const thirdPartyIntegration&) = default;
    virtual ~thirdPartyIntegration() = default;

    // The partner text is the settings' "Text" attribute. When it reads
    // "ZEPHIRA" in any case (whole text), the partner flag becomes 0 and the
    // result is true; otherwise true only when an earlier call recognised
    // partner mode (it lasts for the whole run).
    bool checkPartnerMode(const applicationInterface& application);
    // Changes the main window's menus and toolbars for the partner edition;
    // gui is the main window's GUI (widgets without prefix). Widgets the
    // descriptor lacks are skipped with one diagnostic line each.
    void applyPartnerMenus(NUX::GUI::guiController& gui) const;

    bool isPartnerMode() const { return partnerFlag == 0; }

    // 0 in partner mode.
    std::int32_t partnerFlag = notPartner;
};

class importParamDescriptor {
public:
    static constexpr std::size_t memberCount = 13;

    importParamDescriptor() = default;
    importParamDescriptor(const importParamDescriptor&) = default;
    importParamDescriptor& operator=(const importParamDescriptor&) = default;
    virtual ~importParamDescriptor() = default;

    // Writes all thirteen members in member order; the writer's result.
    virtual bool saveToXMLFile(const NUX::wstring& path) const;
    // Reads every known child of the first "parameters" element (in any
    // order; an absent "value" gives an empty text, members without a child
    // keep their values). False, the descriptor unchanged, when the file
    // cannot be read or has no "parameters" element.
    virtual bool openFromXMLFile(const NUX::wstring& path);

    // The element name of member i, in member order.
    static const char* elementName(std::size_t i);
    NUX::wstring& member(std::size_t i) { return *members()[i]; }
    const NUX::wstring& member(std::size_t i) const { return *const_cast<importParamDescriptor*>(this)->members()[i]; }

    NUX::wstring customisationId;
    NUX::wstring patientId;
    NUX::wstring patientFirstName;
    NUX::wstring patientSecondName;
    NUX::wstring patientDateOfBirth;
    NUX::wstring upperJawFile;
    NUX::wstring lowerJawFile;
    NUX::wstring upperRootsFile;
    NUX::wstring lowerRootsFile;
    NUX::wstring upperBoneFile;
    NUX::wstring lowerBoneFile;
    NUX::wstring trackingFile;
    NUX::wstring faceFile;

private:
    std::array<NUX::wstring*, memberCount> members();
};
