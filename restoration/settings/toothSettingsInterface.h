// Material settings of the restoration designer: one work configuration (the
// eighteen typed parameters that drive the design steps, with a flag per
// parameter saying whether the work type uses it) for every work type, milling
// mode and material, their factory values and the fourteen settings files
// below "<application folder>/config/pontica" ("3-4 axis" and "5 axis or
// laser", one file per work type 0..6). The enumerations here are the
// reference for every record of the job.
#pragma once

#include "restoration/settings/parameterConfigurationType.h"

#include "engine_types/scene/renderState.h"
#include "engine_types/system/fieldBase.h"
#include "framework_types/applicationSettingsInterface.h"

#include <array>
#include <cstdint>
#include <string>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::PONTICA {

enum TOOTH_RECONSTRUCTION_TYPE : std::int32_t {
    TRT_COPING = 0,
    TRT_ANATOMIC_CROWN = 1,
    TRT_OFFSET_COPING = 2,
    TRT_REDUCED_PONTIC = 3,
    TRT_ANATOMIC_PONTIC = 4,
    TRT_MISSING_TOOTH = 5,
    TRT_ANTAGONIST = 6,
    TRT_NONE = 7,
};

enum AXIS_TYPE : std::int32_t { AT_3_4_AXIS = 0, AT_5_AXIS_OR_LASER = 1 };

enum MATERIAL_TYPE : std::int32_t {
    MT_ZIRCONIA = 0,
    MT_PMMA = 1,
    MT_COMPOSITE = 2,
    MT_NP_METAL = 3,
    MT_NP_METAL_LASER = 4,
};

enum PREPARATION_TYPE : std::int32_t { PT_CROWN = 0, PT_PONTIC = 1, PT_MISSING = 2, PT_ANTAGONIST = 3, PT_NONE = 4 };

enum TOOTH_PROPERTY_TYPE : std::int32_t {
    TPT_IMPLANT_TYPE = 0,
    TPT_SEPARATE_PRE_OP_SCAN,
    TPT_SEPARATE_GINGIVA_SCAN,
    TPT_SHIRINKING,
    TPT_MIN_THICKNESS,
    TPT_REMOVE_UNDERCUTS,
    TPT_REMOVE_UNDERCUTS_NEAR_MARGIN,
    TPT_EXTRA_CEMENT,
    TPT_CEMENT_GAP_THICKNESS,
    TPT_CEMENT_GAP_START,
    TPT_CEMENT_GAP_END,
    TPT_DRILL_DIAMETER,
    TPT_HORIZ_CROWN_BORDER,
    TPT_ANGLED_CROWN_BORDER,
    TPT_ANGLE_BORDER,
    TPT_VERTICAL_CROWN_BORDER,
    TPT_CROSS_SECTION_CONNECTOR,
    TPT_COLOR,
};

inline constexpr int workTypeCount = 7;  // 0..6 have a configuration
inline constexpr int axisTypeCount = 2;
inline constexpr int materialTypeCount = 5;
inline constexpr int propertyCount = 18;

struct rgba8 {
    std::uint8_t r, g, b, a;
    bool operator==(const rgba8&) const = default;
};

// Work types 0..6 (callers handle 7 first); kinds 0..3.
const char* reconstructionTypeName(int type);  // "Coping" .. "Antagonist"
PREPARATION_TYPE preparationTypeOf(int type);
const char* preparationTypeName(int kind);     // "Crown", "Pontic", "Missing", "Antagonist"
rgba8 workTypeColor(int type);
// Settings file base name of a work type 0..6 ("reducedCrownConfiguration" ..).
const char* configurationFileBaseName(int type);
const char* axisFolderName(int axis);          // "3-4 axis", "5 axis or laser"
const char* axisCommentSuffix(int axis);       // "_3-4_axis", "_5_axis_or_laser"
const char* materialName(int material);        // "zirconia" .. "np_metal_laser"
const char* propertyName(int property);        // XML name of a TOOTH_PROPERTY_TYPE
// Whether work type `type` uses property `property` (false outside 0..4).
bool workTypeUsesProperty(int type, int property);

class toothSettingsInterface {
public:
    struct toothWorkConfigurationTypeInterface {
        toothWorkConfigurationTypeInterface();
        toothWorkConfigurationTypeInterface(const toothWorkConfigurationTypeInterface& o);
        toothWorkConfigurationTypeInterface& operator=(const toothWorkConfigurationTypeInterface& o);
        virtual ~toothWorkConfigurationTypeInterface() = default;
        // Resets the eighteen parameters; the use flags stay.
        virtual void onNew();

        // Use flags of exactly that work type's properties (none outside 0..4).
        void setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE type);
        // One element per used property (its XML name) holding the
        // parameter's element, in index order. Always true.
        bool saveToXML(IO::XML::xmlNode* parent) const;
        // Takes every parameter from the settings' configuration of (type,
        // axis, material) first (skipped for values outside the table), then
        // reads each child of element whose name is a property name into that
        // parameter. The use flags stay. True.
        bool openFromXML(const toothSettingsInterface* settings, TOOTH_RECONSTRUCTION_TYPE type, AXIS_TYPE axis,
                         MATERIAL_TYPE material, IO::XML::xmlElement& element);

        std::array<SYSTEM::fieldBase<bool>, propertyCount> propertyToUse;
        implantParameterConfigurationType implant;
        boolParameterConfigurationType separateScan;
        boolParameterConfigurationType separateGingivaScan;
        floatParameterConfigurationType shrinking;
        boolParameterConfigurationType removeUndercuts;
        boolParameterConfigurationType removeUndercutsNearMargin;
        floatParameterConfigurationType extraCement;
        floatParameterConfigurationType minThickness;
        floatParameterConfigurationType cementGapThickness;
        floatParameterConfigurationType cementGapStart;
        floatParameterConfigurationType cementGapEnd;
        floatParameterConfigurationType drillDiameter;
        floatParameterConfigurationType horizCrownBorder;
        floatParameterConfigurationType angledCrownBorder;
        floatParameterConfigurationType angleBorder;
        floatParameterConfigurationType verticalCrownBorder;
        floatParameterConfigurationType crossSectionConnector;
        colorParameterConfigurationType color;
        // Entry i is this object's own parameter of property index i.
        std::array<parameterConfigurationTypeInterface*, propertyCount> propertyTable{};

    private:
        void fillPropertyTable();
    };

    // The seven work types' configurations differ only in their use flags.
    template <TOOTH_RECONSTRUCTION_TYPE Type>
    struct workConfiguration : toothWorkConfigurationTypeInterface {
        workConfiguration() { setPropertyToUse(Type); }
        workConfiguration(const workConfiguration&) = default;
        workConfiguration& operator=(const workConfiguration&) = default;
        ~workConfiguration() override = default;
    };
    using reducedCrownConfigurationType = workConfiguration<TRT_COPING>;
    using anatomicCrownConfigurationType = workConfiguration<TRT_ANATOMIC_CROWN>;
    using offsetCopingConfigurationType = workConfiguration<TRT_OFFSET_COPING>;
    using reducedPonticConfigurationType = workConfiguration<TRT_REDUCED_PONTIC>;
    using anatomicPonticConfigurationType = workConfiguration<TRT_ANATOMIC_PONTIC>;
    using missingToothConfigurationType = workConfiguration<TRT_MISSING_TOOTH>;
    using antagonistToothConfigurationType = workConfiguration<TRT_ANTAGONIST>;

    // Settings below the executable's folder.
    toothSettingsInterface();
    // Settings below applicationFolder (tests, hosts with their own folder).
    explicit toothSettingsInterface(const std::string& applicationFolder);
    toothSettingsInterface(const toothSettingsInterface& o);
    toothSettingsInterface& operator=(const toothSettingsInterface& o);
    virtual ~toothSettingsInterface() = default;

    // Factory values (only assigns what the defaults table names).
    virtual void setDefaultValue();

    // The fourteen files; true whatever happened on the disc.
    bool writeToXmlFile() const;
    // setDefaultValue, then the fourteen files (missing ones are skipped); true.
    bool readFromXmlFile();

    // Configuration of (type 0..6, axis 0..1, material 0..4), or null outside.
    toothWorkConfigurationTypeInterface* configuration(int type, int axis, int material);
    const toothWorkConfigurationTypeInterface* configuration(int type, int axis, int material) const;
    // "<application folder>/config/pontica" (no trailing separator).
    const std::string& getSettingsFolder() const { return settingsFolder_; }
    std::string settingsFilePath(int type, int axis) const;

    std::array<SYSTEM::fieldBase<bool>, axisTypeCount * materialTypeCount> materialToUse;
    std::array<reducedCrownConfigurationType, 10> reducedCrownConfiguration;
    std::array<offsetCopingConfigurationType, 10> offsetCopingConfiguration;
    std::array<anatomicCrownConfigurationType, 10> anatomicCrownConfiguration;
    std::array<reducedPonticConfigurationType, 10> reducedPonticConfiguration;
    std::array<anatomicPonticConfigurationType, 10> anatomicPonticConfiguration;
    std::array<missingToothConfigurationType, 10> missingToothConfiguration;
    std::array<antagonistToothConfigurationType, 10> antagonistToothConfiguration;
    // Index type * 10 + axis * 5 + material, into this object's own arrays.
    std::array<toothWorkConfigurationTypeInterface*, workTypeCount * 10> configurationTable{};

private:
    void fillConfigurationTable();
    void createFolders() const;
    std::string settingsFolder_;
};

// The settings object the host owns and returns from its application
// settings; it holds the material settings and twelve render states that
// nothing in the library reads.
class ponticaSettingsInterface : public settingsInterface {
public:
    ponticaSettingsInterface();
    explicit ponticaSettingsInterface(const std::string& applicationFolder);
    ponticaSettingsInterface(const ponticaSettingsInterface&) = default;
    ponticaSettingsInterface& operator=(const ponticaSettingsInterface&) = default;
    ~ponticaSettingsInterface() override = default;

    virtual void setDefaultValue() { toothSettings.setDefaultValue(); }
    virtual void onNew() {}
    virtual bool readFromXmlFile() { return toothSettings.readFromXmlFile(); }
    virtual bool writeToXmlFile() { return toothSettings.writeToXmlFile(); }

    toothSettingsInterface toothSettings;
    std::array<RENDERING::RENDERSTATE::materialstate, 12> materialStates;
};

} // namespace NUX::PONTICA
