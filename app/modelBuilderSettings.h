// Staging-limit configurations of the models builder: the store of the
// configuration files in "config/models.builder" under the application folder
// (one "<name>.xml" per configuration, "Default.xml" always present once
// repaired) and the settings page that shows, edits and names them.
//
// File form: a comment, the declaration and the root element
// "modelBuilderConfigurationDescriptor" with the children "ROT" (attributes
// "Tip", "Rotation", "Torque", degrees) and "TRA" ("Buccal_Lingual",
// "Extrusion_Intrusion", "Mesio_Distal", millimetres).
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/winSettings.h"

#include "engine_types/math/point.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace NUX::GUI {
class button;
class combobox;
class label;
class panel;
class tab;
class widget;
class widgetgroup;
} // namespace NUX::GUI
class modelsBuilderSettingsDescriptor;

class modelBuilderSettings : public commonSettingsInterface {
public:
    // One configuration in memory; its name travels beside it.
    struct modelBuilderConfigurationDescriptor {
        NUX::MATH::point3<float> rot{5.0f, 5.0f, 5.0f};   // tip, rotation, torque
        NUX::MATH::point3<float> tra{0.3f, 0.3f, 0.3f};   // buccal-lingual, extrusion-intrusion, mesio-distal
    };

    static constexpr int saveTitleText = 793, savePromptText = 609, saveFailedText = 59, savedText = 96;
    // A name that would leave the configuration folder.
    static constexpr int badNameText = 8600;
    // The chosen configuration could not be read.
    static constexpr int unreadableText = 8601;

    modelBuilderSettings();
    modelBuilderSettings(const modelBuilderSettings&) = delete;
    modelBuilderSettings& operator=(const modelBuilderSettings&) = delete;
    ~modelBuilderSettings() override;

    // The configuration folder of the application, ending in a separator.
    static NUX::wstring configurationFolder(const NUX::wstring& applicationFolder);
    static NUX::wstring configurationFolder(applicationInterface* app);

    // Lists "*.xml" of the folder (sorted by name) and reads each; a file
    // that reads is appended to both vectors (name without extension), the
    // others are skipped with a diagnostic line. Both vectors are cleared
    // first; true when at least one configuration was read.
    static bool readConfiguration(applicationInterface* app, std::vector<modelBuilderConfigurationDescriptor>& configurations,
                                  std::vector<NUX::wstring>& names);
    // Creates the folder when missing and writes "Default.xml" with the
    // default limits when that file does not read. Always true.
    static bool saveDefaultConfiguration(applicationInterface* app);
    static bool saveDefaultConfiguration(const NUX::wstring& applicationFolder);

    // Reads one file. The out values start at the defaults; true only when
    // the root holds a readable "ROT" and "TRA" (the last of each counts)
    // whose values are finite and not negative.
    static bool readModelBuilderConfiguration(NUX::MATH::point3<float>& rot, NUX::MATH::point3<float>& tra,
                                              const NUX::wstring& path);
    // Writes one file (atomically: a failed write leaves the old file).
    static bool writeModelBuilderConfiguration(const NUX::MATH::point3<float>& rot,
                                               const NUX::MATH::point3<float>& tra, const NUX::wstring& path);
    // The file name a typed configuration name is saved under: trimmed of
    // spaces, ".xml" appended unless it already ends so (any case; names of
    // up to four characters always get it). Empty when the name is empty or
    // would not name a plain file of the folder (a separator, a drive colon,
    // a control character, "." or "..").
    static NUX::wstring configurationFileName(const NUX::wstring& typed);

    // The page in tab `tabIndex` of `tabs`, editing `record`'s configuration
    // name. False when the descriptor or a value control cannot be built.
    bool widgetsInit(NUX::SYSTEM::winBase* window, applicationInterface* app, modelsBuilderSettingsDescriptor* record,
                     NUX::GUI::guiController* gui, NUX::GUI::tab* tabs, std::uint64_t tabIndex);
    bool widgetsInit(NUX::SYSTEM::winBase* window, applicationInterface* app, NUX::GUI::guiController* gui,
                     NUX::GUI::tab* tabs, std::uint64_t tabIndex) override;
    void setGuiLanguage(applicationInterface* app, NUX::GUI::tab* tabs) override;
    // The record's name is chosen on widgetsInit and stored by save.
    void readFrom(applicationInterface&) override {}
    void writeTo(applicationInterface&) const override {}

    // The selected configuration's name into the record.
    void save(modelsBuilderSettingsDescriptor& record) const;
    // Selects "Default" and applies it.
    void selectDefaultConfig();
    // Refills the list from the folder, then selects "Default".
    void onUpdateConfigFile();
    // Applies the selected configuration to the six value controls.
    void onChangeConfigFile(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Reads the selected item's file; false when nothing is selected or the
    // file does not read.
    bool readCurrentConfigParams(NUX::MATH::point3<float>& rot, NUX::MATH::point3<float>& tra, NUX::wstring& fileName);
    // Asks for the name to save the current values under.
    void onSave(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Stores the current values under the typed name.
    void delegateSave(winInput* input);
    // Saves the current values under `typed` (what the name window gives);
    // true when written.
    bool saveAs(const NUX::wstring& typed);

    // The caption of the selected configuration (empty when none).
    NUX::wstring getSelectedName() const;
    NUX::GUI::widget* getMainPanel() const { return mainPanel_; }
    std::uint64_t getTabIndex() const { return tabIndex_; }
    // The six limits in the control order: tip, rotation, torque,
    // buccal-lingual, extrusion-intrusion, mesio-distal.
    std::array<gSetValue, 6>& getValueControls() { return values_; }
    winInput* getNameWindow() const { return input_.get(); }

private:
    void applyLimits(const NUX::MATH::point3<float>& rot, const NUX::MATH::point3<float>& tra);
    void selectByName(const NUX::wstring& name);
    void showMessage(int textNumber, int icon) const;

    applicationInterface* app_ = nullptr;
    NUX::GUI::guiController* gui_ = nullptr;
    NUX::SYSTEM::winBase* window_ = nullptr;
    std::uint64_t tabIndex_ = 0;
    std::unique_ptr<winInput> input_;
    std::array<gSetValue, 6> values_;
    NUX::GUI::widget* mainPanel_ = nullptr;
    NUX::GUI::widget* group_ = nullptr;
    NUX::GUI::widget* configPanel_ = nullptr;
    NUX::GUI::label* configLabel_ = nullptr;
    NUX::GUI::combobox* configs_ = nullptr;
    NUX::GUI::widget* save_ = nullptr;
    NUX::GUI::widget* limitsPanel_ = nullptr;
    NUX::GUI::widget* rotGroup_ = nullptr;
    NUX::GUI::widget* traGroup_ = nullptr;
    // The file of each list item, in list order.
    std::vector<NUX::wstring> files_;
    // While the list is refilled by the program, an unreadable file is not
    // reported to the user.
    bool quiet_ = false;
};
