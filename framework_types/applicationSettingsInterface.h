// The application settings record the program's settings object derives
// from, with its update-check and skin parts. readCommonAttribs and
// writeCommonAttribs carry the record's common values as attributes of the
// settings file's "settings" element (names below, next to each member); the
// derived object's open/save read and write that file.
#pragma once

#include "engine_types/mesh/meshInterface.h"
#include "engine_types/scene/renderFields.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlElement;
}

// Empty polymorphic base of the application's and the restoration
// designer's settings.
class settingsInterface {
public:
    settingsInterface() = default;
    settingsInterface(const settingsInterface&) = default;
    settingsInterface& operator=(const settingsInterface&) = default;
    virtual ~settingsInterface() = default;
};

template <typename T>
using plainField = NUX::SYSTEM::fieldBase<T>;
template <typename T>
using safeField = NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>;

// Update-check settings: "UpdateCheck", "UpdateUrl".
class applicationUpdateInterface {
public:
    enum CHECK_UPDATE_RESULT : std::int32_t { UPDATE_ERROR = 0, UPDATE_NONE = 1, UPDATE_AVAILABLE = 2 };

    applicationUpdateInterface() = default;
    applicationUpdateInterface(const applicationUpdateInterface&) = default;
    applicationUpdateInterface& operator=(const applicationUpdateInterface&) = default;
    virtual ~applicationUpdateInterface() = default;

    // Sets the check setting to 1 (notifying); the string stays.
    void setDefaultValue() { checkSetting = 1; }
    // Reads the version file at `url` (a local path or a file: URL; other
    // schemes are not fetched and give UPDATE_ERROR) and compares its first
    // line, a dotted version optionally followed by a build number
    // ("2.4.1 120"), with the running program's version and `build`: a newer
    // version, or the same version of a later build, is an update. Only the
    // first line is read; a file without a version is an error.
    CHECK_UPDATE_RESULT checkUpdate(const NUX::wstring& url, int build) const;
    // The version the program compares against ("1.0.0" unless set).
    static void setRunningVersion(const std::string& version);

    plainField<int> checkSetting;
    NUX::wstring url;
};

// Skin settings: "Skin", "SkinValue", "SkinFlag".
class applicationSkinInterface {
public:
    applicationSkinInterface() = default;
    applicationSkinInterface(const applicationSkinInterface&) = default;
    applicationSkinInterface& operator=(const applicationSkinInterface&) = default;
    virtual ~applicationSkinInterface() = default;

    // "default.xml" and 45 (notifying); the flag stays.
    void setDefaultValue()
    {
        skinFile = u"default.xml";
        skinValue = static_cast<unsigned char>(45);
    }

    NUX::wstring skinFile;
    // Widgets' 8-bit fields follow it as slaves.
    safeField<unsigned char> skinValue;
    safeField<bool> flag;
};

class applicationSettingsInterface : public settingsInterface {
public:
    enum CROWN_NUMERATION : NUX::ulong32 {
        CROWN_NUMERATION_FDI = 0,       // 18..11 21..28 / 48..41 31..38
        CROWN_NUMERATION_UNIVERSAL = 1, // 1..16 / 32..17
    };

    // Kinds of displayed model, each with its material in `materials`.
    enum FACE_MATERIAL_TYPE : NUX::ulong32 {
        FACE_MATERIAL_MODEL = 0,        // case models
        FACE_MATERIAL_CROWN = 4,        // restoration crowns
        FACE_MATERIAL_PREVIEW_UPPER = 5,
        FACE_MATERIAL_LABEL = 8,
        FACE_MATERIAL_NEGATIVE_LABEL = 9,
        FACE_MATERIAL_ATTACHMENT = 10,
        FACE_MATERIAL_NEGATIVE_ATTACHMENT = 11,
        FACE_MATERIAL_BRACKET = 12,
        FACE_MATERIAL_TEETH_BEFORE = 14,
        FACE_MATERIAL_MINIMUM_THICKNESS = 19,
        FACE_MATERIAL_SCAN_HOLDER = 20,
        FACE_MATERIAL_PUTTY = 21,
        FACE_MATERIAL_COUNT = 23,
    };
    using meshMaterialStruct = NUX::RENDERING::RENDERSTATE::meshRenderStates;

    applicationSettingsInterface();
    applicationSettingsInterface(const applicationSettingsInterface&) = default;
    applicationSettingsInterface& operator=(const applicationSettingsInterface&) = default;
    ~applicationSettingsInterface() override = default;

    virtual settingsInterface* getPonticaSettingsInterface() { return nullptr; }
    virtual const settingsInterface* getPonticaSettingsInterface() const { return nullptr; }
    // Material changes of a displayed mesh. The flag draws the mesh with its
    // vertex colours (colour material on ambient and diffuse) or without; a
    // material form takes that material with `alpha` as its diffuse alpha,
    // blended when alpha is below 255; a kind form takes the settings'
    // material of that kind (an unknown kind changes nothing). The mesh forms
    // act on the mesh's own render states, when it keeps some.
    virtual void changeMeshRendering(meshMaterialStruct* material, bool vertexColors);
    virtual void changeMeshRendering(meshMaterialStruct* material,
                                     const NUX::RENDERING::RENDERSTATE::materialstate& state, bool vertexColors,
                                     unsigned char alpha);
    virtual void changeMeshRendering(meshMaterialStruct* material, FACE_MATERIAL_TYPE kind, bool vertexColors,
                                     unsigned char alpha);
    virtual void changeMeshRendering(NUX::MESH::meshInterface* mesh, bool vertexColors);
    virtual void changeMeshRendering(NUX::MESH::meshInterface* mesh,
                                     const NUX::RENDERING::RENDERSTATE::materialstate& state, bool vertexColors,
                                     unsigned char alpha);
    virtual void changeMeshRendering(NUX::MESH::meshInterface* mesh, FACE_MATERIAL_TYPE kind, bool vertexColors,
                                     unsigned char alpha);
    // Every value to its default (notifying the fields that change).
    virtual void setDefaultValue();
    // The values that last one session only (the stage selections).
    virtual void setDefaultVolatileValue();
    // The render flags (meshInterface::RENDER_FLAGS bits) new meshes of the
    // views start with.
    virtual void setMeshRenderFlags(NUX::MESH::meshInterface::RENDER_FLAGS flags);
    NUX::MESH::meshInterface::RENDER_FLAGS getMeshRenderFlags() const { return meshRenderFlags; }
    virtual void onNew();
    // The derived settings object reads / writes the settings file; open
    // starts with setDefaultValue, so a failed read leaves the defaults.
    virtual bool open(const NUX::wstring& path) = 0;
    virtual bool save(const NUX::wstring& path) = 0;

    void getProductFolderData(NUX::wstring& folder) const { folder = productFolder; }
    void setProductFolderData(const NUX::wstring& folder) { productFolder = folder; }
    void getOrthoFolderData(NUX::wstring& folder) const { folder = orthoFolder; }

    // Reads every attribute present; absent ones keep their value. False for
    // a null element or when a present attribute is malformed (that value is
    // kept; the others are still read).
    bool readCommonAttribs(NUX::IO::XML::xmlElement* element);
    // Writes every attribute; false for a null element.
    bool writeCommonAttribs(NUX::IO::XML::xmlElement* element) const;

    // The eleven colour fields in member order ("Color0".."Color10").
    std::vector<plainField<NUX::CORE::color>*> colorFields();

    plainField<NUX::ulong32> crownNumeration; // "CrownNumeration", a CROWN_NUMERATION
    std::int32_t languageIndex = 0;           // "Language": index of the language table
    NUX::wstring text;                        // "Text"
    plainField<bool> boolValue0;              // "Bool0"
    // Colours are written as 0xAARRGGBB: "Color0".."Color10" in member order.
    plainField<NUX::CORE::color> colorsA[2];
    plainField<unsigned int> uintValues[5];   // "UInt0".."UInt4"
    plainField<NUX::CORE::color> colorsB[2];
    plainField<bool> boolValue1;              // "Bool1"
    plainField<NUX::wstring> strings[2];      // "String0", "String1"
    plainField<NUX::CORE::color> colorC;
    // Render materials of the model kinds; defaults of the program, not
    // stored in the settings file.
    NUX::RENDERING::RENDERSTATE::materialstate materials[23];
    plainField<NUX::CORE::color> colorsD[6];
    plainField<float> floats[2];              // "Float0", "Float1"
    std::int32_t value = 0;                   // "Value"
    applicationUpdateInterface update;
    applicationSkinInterface skin;
    plainField<bool> boolValue2;              // "Bool2"
    plainField<NUX::ulong32> ulongValue;      // "ULong0"
    plainField<NUX::SYSTEM::flags<int>> flagsValue; // "Flags"
    safeField<bool> flags[9];                 // "Flag0".."Flag8"
    // Stage selections of the upper and lower model ("Stage0", "Stage1");
    // 0 is the base models.
    safeField<unsigned int> stages[2];
    // The same fields under the names the panels use.
    safeField<bool>& showAttachments() { return flags[0]; }
    safeField<bool>& showBrackets() { return flags[1]; }
    safeField<bool>& showBracketKeys() { return flags[2]; }
    safeField<bool>& showJigs() { return flags[3]; }
    safeField<bool>& showLabels() { return flags[4]; }
    safeField<bool>& showTeethAndArch() { return flags[5]; }
    safeField<bool>& showBone() { return flags[6]; }
    safeField<bool>& showFace() { return flags[7]; }
    safeField<bool>& showAligners() { return flags[8]; }
    // The colours of the teeth and of the gingiva in the combined models ("Color0", "Color1").
    plainField<NUX::CORE::color>& teethColor() { return colorsA[0]; }
    plainField<NUX::CORE::color>& gingivaColor() { return colorsA[1]; }
    // The render mode and render flags every displayed model links its own
    // to ("ULong0", "Flags").
    plainField<NUX::ulong32>& sharedRenderMode() { return ulongValue; }
    plainField<NUX::SYSTEM::flags<int>>& sharedRenderFlags() { return flagsValue; }
    safeField<unsigned int>& upperStageSelection() { return stages[0]; }
    safeField<unsigned int>& lowerStageSelection() { return stages[1]; }
    NUX::MESH::meshInterface::RENDER_FLAGS meshRenderFlags = NUX::MESH::meshInterface::RENDER_FACES;
    NUX::wstring productFolder;               // "ProductFolder"
    NUX::wstring orthoFolder;                 // "OrthoFolder"
};
