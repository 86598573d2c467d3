/*
 * Fills the settings record with defaults, moves it to and from the attributes of an XML element,
 * applies materials to meshes and checks a local file for a newer version. The reader and writer
 * share attribute names and index ranges, so a change to one needs the same change in the other.
 * The changeMeshRendering overloads narrow step by step: a mesh is resolved to its material, a
 * kind to a material state, and the vertex-colour setting comes last. The update check compares
 * its file against a version text shared by the whole process.
 */
#include "framework_types/applicationSettingsInterface.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/mesh/meshInterface.h"
#include "engine_types/text/textConversion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using NUX::IO::XML::xmlElement;

namespace {

// Builds numbered attribute names: "UInt" and 3 give "UInt3". Changing the format would make
// existing settings files lose these values without an error, since absent attributes are
// accepted.
std::string indexed(const char* base, int i)
{
    return std::string(base) + std::to_string(i);
}

// Each reader: absent attribute -> true, value kept; malformed -> false.
bool readBool(const xmlElement& e, const std::string& name, plainField<bool>& field)
{
    if (!e.isAttribute(name))
        return true;
    int v = 0;
    // Numbers other than 0 and 1 count as malformed, which is why the writer stores booleans as
    // exactly these two.
    if (!e.queryIntValue(name, v) || (v != 0 && v != 1))
        return false;
    field = (v == 1);
    return true;
}

bool readBool(const xmlElement& e, const std::string& name, safeField<bool>& field)
{
    if (!e.isAttribute(name))
        return true;
    int v = 0;
    if (!e.queryIntValue(name, v) || (v != 0 && v != 1))
        return false;
    field = (v == 1);
    return true;
}

template <typename F>
bool readUnsigned(const xmlElement& e, const std::string& name, F& field)
{
    if (!e.isAttribute(name))
        return true;
    unsigned int v = 0;
    // The range test comes before the narrowing cast: for a one-byte field, 300 is refused instead
    // of being stored as 44.
    if (!e.queryUnsignedIntValue(name, v) || v > std::numeric_limits<typename F::valueType>::max())
        return false;
    field = static_cast<typename F::valueType>(v);
    return true;
}

template <typename F>
bool readInt(const xmlElement& e, const std::string& name, F& value)
{
    if (!e.isAttribute(name))
        return true;
    int v = 0;
    if (!e.queryIntValue(name, v))
        return false;
    value = v;
    return true;
}

bool readFloat(const xmlElement& e, const std::string& name, plainField<float>& field)
{
    if (!e.isAttribute(name))
        return true;
    float v = 0.0f;
    if (!e.queryFloatValue(name, v))
        return false;
    field = v;
    return true;
}

void readText(const xmlElement& e, const std::string& name, NUX::wstring& value)
{
    // There is no result because a text cannot be malformed; an absent attribute leaves the value
    // alone.
    if (e.isAttribute(name))
        value = e.getAttributeValueW(name);
}

NUX::CORE::color fromARGB(unsigned int v)
{
    // The casts keep the low eight bits of each shift, and alpha goes last in the constructor
    // although it is the top byte. 0xFFF0EBD7 gives red 240, green 235, blue 215, alpha 255.
    return NUX::CORE::color(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                            static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 24));
}

} // namespace

// The eleven colours in member order.
std::vector<plainField<NUX::CORE::color>*> applicationSettingsInterface::colorFields()
{
    // The position in this list is the number in the file's "Color" attributes: colorC is Color4
    // and colorsD[5] is Color10. Inserting or reordering an entry would assign saved colours to
    // the wrong fields; new ones belong at the end.
    return {&colorsA[0], &colorsA[1], &colorsB[0], &colorsB[1], &colorC,     &colorsD[0],
            &colorsD[1], &colorsD[2], &colorsD[3], &colorsD[4], &colorsD[5]};
}

applicationSettingsInterface::applicationSettingsInterface()
{
    // Materials of the displayed model kinds: a light ivory for teeth and
    // models, warm tones for parts placed on teeth.
    using NUX::CORE::color;
    // Every kind gets the complete common material first; the lines after the loop replace only
    // what differs, so a label keeps the common ambient, specular and shininess. Materials are set
    // here alone: setDefaultValue() does not restore them and they are not among the attributes
    // read or written.
    for (std::size_t i = 0; i < FACE_MATERIAL_COUNT; ++i) {
        auto& m = materials[i];
        m.ambient = color(60, 58, 55, 255);
        m.diffuse = color(230, 224, 210, 255);
        m.specular = color(90, 90, 90, 255);
        m.shininess = 40.0f;
        m.backAmbient = color(60, 40, 40, 255);
        m.backDiffuse = color(170, 90, 90, 255);
    }
    materials[FACE_MATERIAL_LABEL].diffuse = color(40, 90, 200, 255);
    materials[FACE_MATERIAL_NEGATIVE_LABEL].diffuse = color(200, 60, 40, 255);
    materials[FACE_MATERIAL_ATTACHMENT].diffuse = color(250, 250, 245, 255);
    materials[FACE_MATERIAL_NEGATIVE_ATTACHMENT].diffuse = color(220, 80, 70, 255);
    materials[FACE_MATERIAL_BRACKET].diffuse = color(190, 195, 205, 255);
    materials[FACE_MATERIAL_BRACKET].shininess = 90.0f;
    materials[FACE_MATERIAL_TEETH_BEFORE].diffuse = color(120, 170, 230, 255);
    materials[FACE_MATERIAL_MINIMUM_THICKNESS].diffuse = color(230, 60, 60, 255);
    materials[FACE_MATERIAL_SCAN_HOLDER].diffuse = color(120, 120, 125, 255);
    materials[FACE_MATERIAL_PUTTY].diffuse = color(120, 200, 120, 255);
    setDefaultValue();
}

void applicationSettingsInterface::setDefaultValue()
{
    crownNumeration = static_cast<NUX::ulong32>(CROWN_NUMERATION_FDI);
    languageIndex = 0;
    text.clear();
    boolValue0 = false;
    for (auto* f : colorFields())
        *f = NUX::CORE::color(255, 255, 255, 255);
    teethColor() = NUX::CORE::color(240, 235, 215, 255);
    gingivaColor() = NUX::CORE::color(230, 140, 140, 255);
    for (auto& f : uintValues)
        f = 0u;
    boolValue1 = false;
    for (auto& f : strings)
        f = NUX::wstring();
    for (auto& f : floats)
        f = 0.0f;
    value = 0;
    update.setDefaultValue();
    skin.setDefaultValue();
    boolValue2 = false;
    ulongValue = 0u;
    flagsValue = NUX::SYSTEM::flags<int>();
    for (auto& f : flags)
        f = false;
    // The stages sit in their own function because onNew() resets just them, leaving language,
    // colours and the other preferences as the user set them.
    setDefaultVolatileValue();
}

void applicationSettingsInterface::setDefaultVolatileValue()
{
    for (auto& f : stages)
        f = 0u;
}

void applicationSettingsInterface::onNew()
{
    setDefaultVolatileValue();
}

bool applicationSettingsInterface::readCommonAttribs(xmlElement* element)
{
    if (element == nullptr) {
        std::printf("applicationSettingsInterface::readCommonAttribs: no settings element\n");
        return false;
    }
    const xmlElement& e = *element;
    bool ok = true;
    // The &= operator still calls the reader when ok is already false, so one malformed attribute
    // does not stop the later ones from being read. Rewriting these as && chains with ok in front
    // would skip them.
    ok &= readUnsigned(e, "CrownNumeration", crownNumeration);
    ok &= readInt(e, "Language", languageIndex);
    readText(e, "Text", text);
    ok &= readBool(e, "Bool0", boolValue0);
    for (int i = 0; i < 5; ++i)
        ok &= readUnsigned(e, indexed("UInt", i), uintValues[i]);
    ok &= readBool(e, "Bool1", boolValue1);
    {
        const auto colors = colorFields();
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const std::string name = indexed("Color", static_cast<int>(i));
            if (!e.isAttribute(name))
                continue;
            unsigned int v = 0;
            // A malformed colour leaves just that colour unchanged and marks the whole read as
            // failed; the loop goes on with the next one.
            if (e.queryUnsignedIntValue(name, v))
                *colors[i] = fromARGB(v);
            else
                ok = false;
        }
    }
    for (int i = 0; i < 2; ++i) {
        const std::string name = indexed("String", i);
        if (e.isAttribute(name))
            strings[i] = NUX::wstring(e.getAttributeValueW(name));
    }
    for (int i = 0; i < 2; ++i)
        ok &= readFloat(e, indexed("Float", i), floats[i]);
    ok &= readInt(e, "Value", value);
    if (e.isAttribute("UpdateCheck")) {
        int v = 0;
        // Parsed into a local first, so a malformed number cannot disturb the current setting.
        if (e.queryIntValue("UpdateCheck", v))
            update.checkSetting = v;
        else
            ok = false;
    }
    readText(e, "UpdateUrl", update.url);
    readText(e, "Skin", skin.skinFile);
    ok &= readUnsigned(e, "SkinValue", skin.skinValue);
    ok &= readBool(e, "SkinFlag", skin.flag);
    ok &= readBool(e, "Bool2", boolValue2);
    ok &= readUnsigned(e, "ULong0", ulongValue);
    if (e.isAttribute("Flags")) {
        int v = 0;
        // The flags travel as their integer mask and are rebuilt from it; the writer stores the
        // matching getMask().
        if (e.queryIntValue("Flags", v))
            flagsValue = NUX::SYSTEM::flags<int>(v);
        else
            ok = false;
    }
    for (int i = 0; i < 9; ++i)
        ok &= readBool(e, indexed("Flag", i), flags[i]);
    for (int i = 0; i < 2; ++i)
        ok &= readUnsigned(e, indexed("Stage", i), stages[i]);
    readText(e, "ProductFolder", productFolder);
    readText(e, "OrthoFolder", orthoFolder);
    if (!ok)
        std::printf("applicationSettingsInterface::readCommonAttribs: malformed values kept their previous value\n");
    // False does not mean that nothing was read: well-formed attributes have already been applied
    // and are not rolled back.
    return ok;
}

bool applicationSettingsInterface::writeCommonAttribs(xmlElement* element) const
{
    if (element == nullptr)
        return false;
    xmlElement& e = *element;
    e.setAttribute("CrownNumeration", static_cast<unsigned int>(crownNumeration.cV()));
    e.setAttribute("Language", static_cast<int>(languageIndex));
    e.setAttribute("Text", text);
    e.setAttribute("Bool0", boolValue0.cV() ? 1 : 0);
    for (int i = 0; i < 5; ++i)
        e.setAttribute(indexed("UInt", i), uintValues[i].cV());
    e.setAttribute("Bool1", boolValue1.cV() ? 1 : 0);
    {
        // colorFields() is not const because it hands out modifiable pointers; here they are only
        // read, which keeps this const method true to its promise.
        const auto colors = const_cast<applicationSettingsInterface*>(this)->colorFields();
        // Written unsigned because an opaque colour has its top bit set: 0xFFFFFFFF is 4294967295,
        // beyond a signed 32-bit integer. The reader queries an unsigned value for the same
        // reason.
        for (std::size_t i = 0; i < colors.size(); ++i)
            e.setAttribute(indexed("Color", static_cast<int>(i)), static_cast<unsigned int>(colors[i]->cV().toARGB()));
    }
    for (int i = 0; i < 2; ++i)
        e.setAttribute(indexed("String", i), strings[i].cV());
    for (int i = 0; i < 2; ++i)
        e.setAttribute(indexed("Float", i), floats[i].cV());
    e.setAttribute("Value", static_cast<int>(value));
    e.setAttribute("UpdateCheck", update.checkSetting.cV());
    e.setAttribute("UpdateUrl", update.url);
    e.setAttribute("Skin", skin.skinFile);
    // Going through unsigned char first makes the attribute a number from 0 to 255 rather than a
    // character or a negative value, which readUnsigned would refuse.
    e.setAttribute("SkinValue", static_cast<unsigned int>(static_cast<unsigned char>(skin.skinValue)));
    e.setAttribute("SkinFlag", static_cast<bool>(skin.flag) ? 1 : 0);
    e.setAttribute("Bool2", boolValue2.cV() ? 1 : 0);
    e.setAttribute("ULong0", static_cast<unsigned int>(ulongValue.cV()));
    e.setAttribute("Flags", flagsValue.cV().getMask());
    for (int i = 0; i < 9; ++i)
        e.setAttribute(indexed("Flag", i), static_cast<bool>(flags[i]) ? 1 : 0);
    for (int i = 0; i < 2; ++i)
        e.setAttribute(indexed("Stage", i), static_cast<unsigned int>(stages[i]));
    e.setAttribute("ProductFolder", productFolder);
    e.setAttribute("OrthoFolder", orthoFolder);
    return true;
}

void applicationSettingsInterface::changeMeshRendering(meshMaterialStruct* material, bool vertexColors)
{
    if (material == nullptr)
        return;
    using namespace NUX::RENDERING::RENDERSTATE;
    // With vertex colours on, they take the place of the material's ambient and diffuse colours on
    // both faces; otherwise the material's own colours show.
    material->colorMaterial.set(vertexColors ? COLOR_MATERIAL_AMBIENT_AND_DIFFUSE : COLOR_MATERIAL_NONE,
                                FACE_FRONT_AND_BACK);
}

void applicationSettingsInterface::changeMeshRendering(meshMaterialStruct* material,
                                                       const NUX::RENDERING::RENDERSTATE::materialstate& state,
                                                       bool vertexColors, unsigned char alpha)
{
    if (material == nullptr)
        return;
    using namespace NUX::RENDERING::RENDERSTATE;
    // The whole state is copied before the two diffuse colours are replaced; the other way round,
    // the copy would overwrite the requested alpha. The caller's state, often an entry of
    // materials, stays unchanged.
    material->material = state;
    NUX::CORE::color front = state.diffuse.cV();
    NUX::CORE::color back = state.backDiffuse.cV();
    front.a = alpha;
    back.a = alpha;
    material->material.diffuse = front;
    material->material.backDiffuse = back;
    // Alpha 128 turns on blending and the test that discards fragments with alpha 0; alpha 255
    // turns both off, so a mesh that was translucent before becomes opaque again.
    const bool translucent = alpha < 255;
    material->blend.set(translucent, BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    material->alpha.set(translucent, CMP_GREATER, 0.0f);
    changeMeshRendering(material, vertexColors);
}

void applicationSettingsInterface::changeMeshRendering(meshMaterialStruct* material, FACE_MATERIAL_TYPE kind,
                                                       bool vertexColors, unsigned char alpha)
{
    // The kind is used as an array index, so an out-of-range value is reported and the material
    // left untouched.
    if (kind >= FACE_MATERIAL_COUNT) {
        std::printf("applicationSettingsInterface::changeMeshRendering: no material of kind %u\n",
                    static_cast<unsigned int>(kind));
        return;
    }
    changeMeshRendering(material, materials[kind], vertexColors, alpha);
}

void applicationSettingsInterface::changeMeshRendering(NUX::MESH::meshInterface* mesh, bool vertexColors)
{
    // A null mesh is ignored here, and a mesh without a material is caught by the null test of the
    // overload called.
    if (mesh != nullptr)
        changeMeshRendering(mesh->getMeshMaterial(), vertexColors);
}

void applicationSettingsInterface::changeMeshRendering(NUX::MESH::meshInterface* mesh,
                                                       const NUX::RENDERING::RENDERSTATE::materialstate& state,
                                                       bool vertexColors, unsigned char alpha)
{
    if (mesh != nullptr)
        changeMeshRendering(mesh->getMeshMaterial(), state, vertexColors, alpha);
}

void applicationSettingsInterface::changeMeshRendering(NUX::MESH::meshInterface* mesh, FACE_MATERIAL_TYPE kind,
                                                       bool vertexColors, unsigned char alpha)
{
    if (mesh != nullptr)
        changeMeshRendering(mesh->getMeshMaterial(), kind, vertexColors, alpha);
}

namespace {
std::string& runningVersion()
{
    // One text for the process, shared by every applicationUpdateInterface object; it applies
    // until setRunningVersion() replaces it.
    static std::string v = "1.0.0";
    return v;
}

// Dotted version numbers compared part by part; false when `text` holds none.
bool parseVersion(const std::string& text, std::vector<long>& parts)
{
    parts.clear();
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // "1.2.10" gives 1, 2, 10. Parsing ends at the first character that is neither a digit nor a
    // dot after a part, so "2.1 457" gives 2, 1 and leaves the rest to the caller.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        long v = 0;
        // A part stops growing once it reaches 1000000000, so a long run of digits cannot overflow
        // a 64-bit long. The next digit is then not a dot, which ends the parse.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && v < 1000000000L)
            v = v * 10 + (text[i++] - '0');
        parts.push_back(v);
        if (i < text.size() && text[i] == '.') ++i;
        else break;
    }
    return !parts.empty();
}
} // namespace

// The text is not checked here; one that does not begin with a number makes later checkUpdate()
// calls return UPDATE_ERROR.
void applicationUpdateInterface::setRunningVersion(const std::string& version) { runningVersion() = version; }

applicationUpdateInterface::CHECK_UPDATE_RESULT applicationUpdateInterface::checkUpdate(const NUX::wstring& url,
                                                                                      int build) const
{
    std::string path;
    NUX::IO::utf16ToUtf8(url, path);
    const std::string fileScheme = "file://";
    if (path.compare(0, fileScheme.size(), fileScheme) == 0)
        path = path.substr(fileScheme.size());
    else if (path.find("://") != std::string::npos) {
        std::printf("applicationUpdateInterface::checkUpdate: only local version files are read\n");
        return UPDATE_ERROR;
    }
    // The first line only, and no more of it than a version line can need.
    constexpr std::streamsize longestLine = 256;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return UPDATE_ERROR;
    std::string first(std::size_t(longestLine), '\0');
    in.read(first.data(), longestLine);
    // A file shorter than the buffer makes read() set the fail state, which is expected; gcount()
    // tells how much arrived. An empty file leaves an empty line, which parseVersion rejects.
    first.resize(std::size_t(in.gcount()));
    first = first.substr(0, first.find_first_of("\r\n"));
    std::vector<long> offered, running;
    if (!parseVersion(first, offered) || !parseVersion(runningVersion(), running))
        return UPDATE_ERROR;
    // Padding with zeros makes "1.2" equal to "1.2.0". The vectors then compare part by part as
    // numbers, so 1.10 is newer than 1.9, which a text comparison would get wrong.
    offered.resize(std::max(offered.size(), running.size()), 0);
    running.resize(offered.size(), 0);
    if (offered != running)
        return offered > running ? UPDATE_AVAILABLE : UPDATE_NONE;
    // The same version: a build number after it (blank-separated) decides.
    const std::size_t blank = first.find_first_of(" \t", first.find_first_not_of(" \t"));
    std::vector<long> offeredBuild;
    // For "1.2.0 457" the text from the blank on yields the single part 457, which is newer than a
    // running build 450. A missing build, or one with several parts such as "457.1", counts as no
    // update.
    if (blank == std::string::npos || !parseVersion(first.substr(blank), offeredBuild) || offeredBuild.size() != 1)
        return UPDATE_NONE;
    return offeredBuild[0] > long(build) ? UPDATE_AVAILABLE : UPDATE_NONE;
}

void applicationSettingsInterface::setMeshRenderFlags(NUX::MESH::meshInterface::RENDER_FLAGS flags)
{
    // Only stores the flags; no mesh is changed by this call.
    meshRenderFlags = flags;
}
