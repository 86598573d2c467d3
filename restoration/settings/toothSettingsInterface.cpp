/*
 * Holds the name tables for work types, materials and properties, and implements the
 * configurations kept per work type, milling mode and material, with their XML files. A
 * configuration reaches its parameters through propertyTable, the settings reach their
 * configurations through configurationTable; both point into their own object, so constructors
 * fill them before use and copying never takes them over. Reading sets the factory values first,
 * then lays the contents of one file per work type and milling mode over them. A tooth's
 * configuration loads in the same way from the matching settings entry.
 */
#include "restoration/settings/toothSettingsInterface.h"

#include "engine_types/gui/winBase.h"
#include "engine_types/io/xmlNode.h"
#include "platform/os/osPath.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::PONTICA {

namespace {

constexpr const char* kTypeNames[] = {"Coping",       "AnatomicCrown",  "OffsetCoping", "ReducedPontic",
                                      "AnatomicPontic", "MissingTooth", "Antagonist"};
// File names on disk without the extension, indexed by work type. After a change here, files saved
// under the former name would no longer be found.
constexpr const char* kFileBaseNames[] = {"reducedCrownConfiguration",   "anatomicCrownConfiguration",
                                          "offsetCopingConfiguration",   "reducedPonticConfiguration",
                                          "anatomicPonticConfiguration", "missingToothConfiguration",
                                          "antagonistToothConfiguration"};
constexpr const char* kPreparationNames[] = {"Crown", "Pontic", "Missing", "Antagonist"};
// Also the XML element names of the materials, in the order of the material part of the
// configurationTable index.
constexpr const char* kMaterialNames[] = {"zirconia", "pmma", "composite", "np_metal", "np_metal_laser"};
// XML element names at the same index as the parameters in propertyTable. Saving and loading pair
// the two by position, so a new property must go to the same place in both.
constexpr const char* kPropertyNames[] = {"implant",
                                          "separateScan",
                                          "separateGingivaScan",
                                          "shrinking",
                                          "minThickness",
                                          "removeUndercuts",
                                          "removeUndercutsNearMargin",
                                          "extraCement",
                                          "cementGapThickness",
                                          "cementGapStart",
                                          "cementGapEnd",
                                          "drillDiameter",
                                          "horizCrownBorder",
                                          "angledCrownBorder",
                                          "angleBorder",
                                          "verticalCrownBorder",
                                          "crossSectionConnector",
                                          "color"};
// Use flags per work type 0..4, one bit per property index.
constexpr std::uint32_t kAll = (1u << propertyCount) - 1u;
// Coping uses the full set, anatomic crown and offset coping leave out shrinking, and the two
// pontic rows list their few properties. These rows decide through setPropertyToUse() what
// saveToXML writes.
constexpr std::uint32_t kUses[5] = {
    kAll,
    kAll & ~(1u << TPT_SHIRINKING),
    kAll & ~(1u << TPT_SHIRINKING),
    (1u << TPT_SEPARATE_PRE_OP_SCAN) | (1u << TPT_SEPARATE_GINGIVA_SCAN) | (1u << TPT_SHIRINKING) |
        (1u << TPT_CROSS_SECTION_CONNECTOR) | (1u << TPT_COLOR),
    (1u << TPT_SEPARATE_PRE_OP_SCAN) | (1u << TPT_SEPARATE_GINGIVA_SCAN) | (1u << TPT_CROSS_SECTION_CONNECTOR) |
        (1u << TPT_COLOR),
};

std::string defaultApplicationFolder()
{
    std::string folder;
    NUX::SYSTEM::winBase::getApplicationPath(folder);
    return folder;
}

// Adds a slash only where the folder does not already end in a separator: "app" and "app/" both
// give "app/config". An empty folder gives the bare name, a relative path, and not one starting at
// the root.
std::string joinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

} // namespace

const char* reconstructionTypeName(int type)
{
    return type >= 0 && type < workTypeCount ? kTypeNames[type] : "";
}

// The crown range relies on the three crown types being consecutive; a number that matches no work
// type gives PT_NONE.
PREPARATION_TYPE preparationTypeOf(int type)
{
    if (type >= TRT_COPING && type <= TRT_OFFSET_COPING)
        return PT_CROWN;
    if (type == TRT_REDUCED_PONTIC || type == TRT_ANATOMIC_PONTIC)
        return PT_PONTIC;
    if (type == TRT_MISSING_TOOTH)
        return PT_MISSING;
    if (type == TRT_ANTAGONIST)
        return PT_ANTAGONIST;
    return PT_NONE;
}

const char* preparationTypeName(int kind)
{
    return kind >= 0 && kind < 4 ? kPreparationNames[kind] : "";
}

rgba8 workTypeColor(int type)
{
    static constexpr rgba8 colors[] = {{0, 96, 0, 255},   {100, 100, 100, 255}, {0, 255, 0, 255}, {255, 0, 0, 255},
                                       {128, 0, 0, 255},  {255, 0, 255, 255},   {128, 0, 255, 255}};
    return type >= 0 && type < workTypeCount ? colors[type] : rgba8{255, 255, 255, 255};
}

const char* configurationFileBaseName(int type)
{
    return type >= 0 && type < workTypeCount ? kFileBaseNames[type] : "";
}

// Part of the path of the settings files. A value other than AT_5_AXIS_OR_LASER, even one out of
// range, gives the 3-4 axis folder.
const char* axisFolderName(int axis)
{
    return axis == AT_5_AXIS_OR_LASER ? "5 axis or laser" : "3-4 axis";
}

const char* axisCommentSuffix(int axis)
{
    return axis == AT_5_AXIS_OR_LASER ? "_5_axis_or_laser" : "_3-4_axis";
}

const char* materialName(int material)
{
    return material >= 0 && material < materialTypeCount ? kMaterialNames[material] : "";
}

const char* propertyName(int property)
{
    return property >= 0 && property < propertyCount ? kPropertyNames[property] : "";
}

bool workTypeUsesProperty(int type, int property)
{
    // Missing tooth and antagonist lie above TRT_ANATOMIC_PONTIC and so use no property. The test
    // also keeps the table index and the shift count within bounds.
    if (type < 0 || type > TRT_ANATOMIC_PONTIC || property < 0 || property >= propertyCount)
        return false;
    return (kUses[type] >> property) & 1u;
}

// ---- work configuration

using workConfig = toothSettingsInterface::toothWorkConfigurationTypeInterface;

// The use flags start cleared, so saveToXML writes no property until flags are set or copied in.
workConfig::toothWorkConfigurationTypeInterface()
{
    for (auto& f : propertyToUse)
        f = false;
    // Has to come before the loop, which resets the parameters through this table.
    fillPropertyTable();
    for (auto* p : propertyTable)
        p->onNew();
}

workConfig::toothWorkConfigurationTypeInterface(const toothWorkConfigurationTypeInterface& o)
{
    // The assignment that follows writes through propertyTable, so the pointers must already lead
    // to this object's own parameters.
    fillPropertyTable();
    *this = o;
}

workConfig& workConfig::operator=(const toothWorkConfigurationTypeInterface& o)
{
    if (this == &o)
        return *this;
    for (int i = 0; i < propertyCount; ++i) {
        // Flags and values are copied, the pointers are not: with o's table this object would edit
        // the parameters of o. The line below goes through the virtual operator=, which meets the
        // same kind on both sides because the tables share one order.
        propertyToUse[i] = o.propertyToUse[i].cV();
        *propertyTable[i] = *o.propertyTable[i];
    }
    return *this;
}

void workConfig::fillPropertyTable()
{
    propertyTable = {&implant,          &separateScan,          &separateGingivaScan,
                     &shrinking,        &minThickness,          &removeUndercuts,
                     &removeUndercutsNearMargin, &extraCement,  &cementGapThickness,
                     &cementGapStart,   &cementGapEnd,          &drillDiameter,
                     &horizCrownBorder, &angledCrownBorder,     &angleBorder,
                     &verticalCrownBorder, &crossSectionConnector, &color};
}

void workConfig::onNew()
{
    for (auto* p : propertyTable)
        p->onNew();
}

// Changes the flags and leaves the values alone, so a property that is switched off keeps its
// number.
void workConfig::setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE type)
{
    for (int i = 0; i < propertyCount; ++i)
        propertyToUse[i] = workTypeUsesProperty(type, i);
}

bool workConfig::saveToXML(xmlNode* parent) const
{
    for (int i = 0; i < propertyCount; ++i) {
        if (!propertyToUse[i].cV())
            continue;
        // The outer element names the property, and the parameter puts its own typed element
        // inside it. Writing goes to the pointer that connect returns; a null one skips the
        // property.
        xmlElement* e = xmlElement(kPropertyNames[i]).connect(parent, true);
        if (e != nullptr)
            propertyTable[i]->saveToXML(e);
    }
    return true;
}

bool workConfig::openFromXML(const toothSettingsInterface* settings, TOOTH_RECONSTRUCTION_TYPE type, AXIS_TYPE axis,
                             MATERIAL_TYPE material, xmlElement& element)
{
    // A tooth without work (type 7) may still carry properties: it reads
    // them onto its own values, as there is no configuration to start from.
    if (settings != nullptr) {
        // Starts from the settings' values, so a property absent from the element keeps the
        // material's value. When readFromXmlFile calls this, source is this object itself, and the
        // self test in the parameters' operator= turns the copy into nothing. The use flags are
        // not copied.
        if (const workConfig* source = settings->configuration(type, axis, material); source != nullptr)
            for (int i = 0; i < propertyCount; ++i)
                *propertyTable[i] = *source->propertyTable[i];
    }
    for (int c = 0; c < element.getSlavesCount(); ++c) {
        xmlNode* child = element.getSlaveAtIndex(c);
        // Skips comments and other nodes; the cast to xmlElement further down relies on this test.
        if (child->getType() != IO::XML::XML_NODE_ELEMENT)
            continue;
        for (int i = 0; i < propertyCount; ++i) {
            if (child->getValue() == kPropertyNames[i]) {
                // A false result does not stop the loop: the parameter then holds its reset
                // values, and the remaining children are still read. An element with an unknown
                // name matches nothing and is ignored.
                propertyTable[i]->openFromXML(*static_cast<xmlElement*>(child));
                break;
            }
        }
    }
    return true;
}

// ---- material settings

toothSettingsInterface::toothSettingsInterface() : toothSettingsInterface(defaultApplicationFolder()) {}

toothSettingsInterface::toothSettingsInterface(const std::string& applicationFolder)
    : settingsFolder_(joinFolder(joinFolder(applicationFolder, "config"), "pontica"))
{
    // Offers the materials in both milling modes, except np_metal_laser, which needs the 5-axis or
    // laser mode. That sets nine of the ten flags.
    for (int axis = 0; axis < axisTypeCount; ++axis)
        for (int m = 0; m < materialTypeCount; ++m)
            materialToUse[axis * 5 + m] = axis == AT_5_AXIS_OR_LASER || m != MT_NP_METAL_LASER;
    // configuration() looks its entries up in this table, so it must be filled before
    // setDefaultValue() asks for them.
    fillConfigurationTable();
    toothSettingsInterface::setDefaultValue();
    createFolders();
}

toothSettingsInterface::toothSettingsInterface(const toothSettingsInterface& o)
    : materialToUse(o.materialToUse), reducedCrownConfiguration(o.reducedCrownConfiguration),
      offsetCopingConfiguration(o.offsetCopingConfiguration), anatomicCrownConfiguration(o.anatomicCrownConfiguration),
      reducedPonticConfiguration(o.reducedPonticConfiguration),
      anatomicPonticConfiguration(o.anatomicPonticConfiguration),
      missingToothConfiguration(o.missingToothConfiguration),
      antagonistToothConfiguration(o.antagonistToothConfiguration), settingsFolder_(o.settingsFolder_)
{
    // Points the table at this object's own arrays; copied pointers would lead into o.
    fillConfigurationTable();
}

toothSettingsInterface& toothSettingsInterface::operator=(const toothSettingsInterface& o)
{
    if (this == &o)
        return *this;
    for (std::size_t i = 0; i < materialToUse.size(); ++i)
        materialToUse[i] = o.materialToUse[i].cV();
    // The arrays are assigned in place, so the addresses in configurationTable stay valid and the
    // table needs no refill.
    reducedCrownConfiguration = o.reducedCrownConfiguration;
    offsetCopingConfiguration = o.offsetCopingConfiguration;
    anatomicCrownConfiguration = o.anatomicCrownConfiguration;
    reducedPonticConfiguration = o.reducedPonticConfiguration;
    anatomicPonticConfiguration = o.anatomicPonticConfiguration;
    missingToothConfiguration = o.missingToothConfiguration;
    antagonistToothConfiguration = o.antagonistToothConfiguration;
    settingsFolder_ = o.settingsFolder_;
    return *this;
}

void toothSettingsInterface::fillConfigurationTable()
{
    // The ten slots of a work type are five materials for the first milling mode, then five for
    // the second. Names differ in one place: TRT_COPING leads to reducedCrownConfiguration.
    for (int i = 0; i < 10; ++i) {
        configurationTable[TRT_COPING * 10 + i] = &reducedCrownConfiguration[i];
        configurationTable[TRT_ANATOMIC_CROWN * 10 + i] = &anatomicCrownConfiguration[i];
        configurationTable[TRT_OFFSET_COPING * 10 + i] = &offsetCopingConfiguration[i];
        configurationTable[TRT_REDUCED_PONTIC * 10 + i] = &reducedPonticConfiguration[i];
        configurationTable[TRT_ANATOMIC_PONTIC * 10 + i] = &anatomicPonticConfiguration[i];
        configurationTable[TRT_MISSING_TOOTH * 10 + i] = &missingToothConfiguration[i];
        configurationTable[TRT_ANTAGONIST * 10 + i] = &antagonistToothConfiguration[i];
    }
}

workConfig* toothSettingsInterface::configuration(int type, int axis, int material)
{
    // An index out of range gives null, which openFromXML relies on for a tooth without work.
    if (type < 0 || type >= workTypeCount || axis < 0 || axis >= axisTypeCount || material < 0 ||
        material >= materialTypeCount)
        return nullptr;
    // For example, type 3, axis 1 and material 3 give 30 + 5 + 3, slot 38.
    return configurationTable[type * 10 + axis * 5 + material];
}

const workConfig* toothSettingsInterface::configuration(int type, int axis, int material) const
{
    // The cast lets both overloads share one range test; the other one only reads the table, and
    // the result becomes const again on return.
    return const_cast<toothSettingsInterface*>(this)->configuration(type, axis, material);
}

// For an anatomic crown in 5-axis mode this gives "5 axis or laser/anatomicCrownConfiguration.xml"
// below the settings folder.
std::string toothSettingsInterface::settingsFilePath(int type, int axis) const
{
    return joinFolder(joinFolder(settingsFolder_, axisFolderName(axis)),
                      std::string(configurationFileBaseName(type)) + ".xml");
}

void toothSettingsInterface::createFolders() const
{
    // One level each, as the folders above are the application's own.
    const std::string folders[] = {settingsFolder_, joinFolder(settingsFolder_, axisFolderName(AT_3_4_AXIS)),
                                   joinFolder(settingsFolder_, axisFolderName(AT_5_AXIS_OR_LASER))};
    // The parent stands first in the list, because create_directory makes a single level and fails
    // when the parent is absent.
    for (const std::string& f : folders) {
        if (SYSTEM::winBase::folderExists(f))
            continue;
        // The overload with an error code reports a failure there instead of throwing, so the
        // constructor that calls this carries on.
        std::error_code ec;
        std::filesystem::create_directory(OS::toFsPath(f), ec);
    }
}

bool toothSettingsInterface::writeToXmlFile() const
{
    for (int axis = 0; axis < axisTypeCount; ++axis) {
        for (int type = 0; type < workTypeCount; ++type) {
            IO::XML::xmlDocument doc;
            IO::XML::xmlComment(std::string(configurationFileBaseName(type)) + axisCommentSuffix(axis))
                .connect(&doc, true);
            IO::XML::xmlDeclaration("1.0", "", "").connect(&doc, true);
            xmlElement* root = xmlElement("settings").connect(&doc, true);
            for (int m = 0; m < materialTypeCount; ++m) {
                // A material not offered in this milling mode gets no element, so with the flags
                // from the constructor the 3-4 axis files have none for np_metal_laser.
                if (!materialToUse[axis * 5 + m].cV())
                    continue;
                xmlElement* material = xmlElement(kMaterialNames[m]).connect(root, true);
                configuration(type, axis, m)->saveToXML(material);
            }
            // A file that cannot be written is named on the console and the loop goes on with the
            // next; the result is true either way.
            if (!doc.writeToFile(settingsFilePath(type, axis)))
                std::printf("toothSettingsInterface::writeToXmlFile: cannot write %s\n",
                            settingsFilePath(type, axis).c_str());
        }
    }
    return true;
}

bool toothSettingsInterface::readFromXmlFile()
{
    // Comes first so that a file need not be complete: without a file, or without an element for a
    // property, the value set here stays. Work types that setDefaultValue() does not cover keep
    // what they held before the call.
    setDefaultValue();
    for (int axis = 0; axis < axisTypeCount; ++axis) {
        for (int type = 0; type < workTypeCount; ++type) {
            IO::XML::xmlDocument doc;
            if (!doc.readFromFile(settingsFilePath(type, axis)))
                continue;
            std::printf("\nread %s%s", configurationFileBaseName(type), axisCommentSuffix(axis));
            xmlElement* settings = nullptr;
            // The document may also hold a comment and a declaration beside the root, so the
            // children are searched and the first "settings" element is taken.
            for (int c = 0; c < doc.getSlavesCount() && settings == nullptr; ++c) {
                xmlNode* child = doc.getSlaveAtIndex(c);
                if (child->getType() == IO::XML::XML_NODE_ELEMENT && child->getValue() == "settings")
                    settings = static_cast<xmlElement*>(child);
            }
            if (settings != nullptr) {
                for (int c = 0; c < settings->getSlavesCount(); ++c) {
                    xmlNode* child = settings->getSlaveAtIndex(c);
                    if (child->getType() != IO::XML::XML_NODE_ELEMENT)
                        continue;
                    // The material is found by element name, not by position, and materialToUse is
                    // not consulted, so an element for a material that is not offered is read as
                    // well.
                    for (int m = 0; m < materialTypeCount; ++m) {
                        if (child->getValue() != kMaterialNames[m])
                            continue;
                        configuration(type, axis, m)
                            ->openFromXML(this, TOOTH_RECONSTRUCTION_TYPE(type), AXIS_TYPE(axis), MATERIAL_TYPE(m),
                                          *static_cast<xmlElement*>(child));
                        std::printf("-%s, ", kMaterialNames[m]);
                        break;
                    }
                }
            }
            std::printf("\n");
        }
    }
    std::printf("\n");
    return true;
}

// ---- settings object

ponticaSettingsInterface::ponticaSettingsInterface() : ponticaSettingsInterface(defaultApplicationFolder()) {}

// The member's constructor has already set up the tables, default values and folders when this
// body runs. No XML file is read here; stored values come in through readFromXmlFile().
ponticaSettingsInterface::ponticaSettingsInterface(const std::string& applicationFolder)
    : toothSettings(applicationFolder)
{
    if (!SYSTEM::winBase::folderExists(toothSettings.getSettingsFolder())) {
        std::error_code ec;
        std::filesystem::create_directory(OS::toFsPath(toothSettings.getSettingsFolder()), ec);
    }
    toothSettings.setDefaultValue();
}

} // namespace NUX::PONTICA
