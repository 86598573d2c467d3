// The program's settings window: the framework's settings window with two
// tabs of its own, the exporter's company information and logo (the files
// "settings.xml" and "logo.png" in "config/exporter" under the application
// folder) and the staging-limit configurations of the models builder.
//
// Exporter settings file: a comment, the declaration and the root "settings"
// with "companyInformation" (children "CompanyName", "CompanyAddress1",
// "CompanyAddress2", "CompanyTel", "CompanyFax", "CompanyWeb", "CompanyMail",
// each with the attribute "value") and "logoInformation" ("LogoFilename").
#pragma once

#include "app/modelBuilderSettings.h"
#include "framework_types/gui/winSettings.h"

#include "engine_types/scene/resourceStorage.h"
#include "engine_types/scene/texture.h"

#include <array>
#include <memory>

namespace NUX::GUI {
class picturebox;
class textedit;
class widget;
} // namespace NUX::GUI
class win1;

// The export parameters the settings window edits: the company block and
// the logo file name.
class paramExportDescriptor {
public:
    paramExportDescriptor() { reset(); }
    paramExportDescriptor(const paramExportDescriptor&) = default;
    paramExportDescriptor& operator=(const paramExportDescriptor&) = default;
    virtual ~paramExportDescriptor() = default;

    // Every text to the defaults of a missing file.
    void reset();

    NUX::wstring companyName, companyAddress1, companyAddress2, companyTel, companyFax, companyWeb, companyMail;
    NUX::wstring logoFilename;
};

// Reads the exporter settings file into `record`, starting from the
// defaults. False (the defaults kept) when the file cannot be read or holds
// no "settings" element; an element without "value" gives an empty text.
bool readExporterSettings(paramExportDescriptor& record, const NUX::wstring& path);
// Writes the file atomically; false when it could not be written.
bool writeExporterSettings(const paramExportDescriptor& record, const NUX::wstring& path);
// `image` resampled to width x height (area-averaged where it shrinks,
// bilinear where it grows); an empty layer for an empty image or size.
NUX::TEXTURE::imageLayer resizeImage(const NUX::TEXTURE::imageLayer& image, int width, int height);

class winCustomSettings : public winSettings {
public:
    static constexpr int logoWidth = 180, logoHeight = 120;
    static constexpr float dialogHeight = 570.0f;
    static constexpr int exportTabText = 610, logoToolTipText = 33;
    static constexpr char logoTextureName[] = "RES_CUSTOM_SETTINGS_LOGO_EXPORT";

    explicit winCustomSettings(applicationInterface* app);
    ~winCustomSettings() override;

    bool widgetsInit() override;
    void setGuiLanguage() override;
    // Loads the exporter settings into the editors and the logo into the
    // picture box, then shows the window.
    void show() override;
    void show(float x, float y, float width, float height) override;
    using winSettings::show;
    // Writes the exporter settings and the logo (resized to 180 x 120), and
    // stores the chosen configuration name in the settings, which are then
    // written to "application.settings.xml".
    void saveCustomSettings() override;
    // Lets the user choose the logo picture (stored by saveCustomSettings).
    void onLoadLogo(const NUX::SYSTEM::INPUT::inputEvent* event);
    void windowIsClosing(bool& cancel) override;

    // The folder of the exporter files, ending in a separator.
    NUX::wstring exporterFolder() const;
    modelBuilderSettings& getModelBuilderPage() { return modelBuilder_; }
    NUX::GUI::widget* getExportPanel() const { return exportPanel_; }
    // Whether the picture box shows a logo.
    bool hasLogo() const { return logoShown_; }
    NUX::CORE::textureStorage& getTextureStorage() { return textures_; }

private:
    // Loads `path` as the logo texture, replacing the previous one only when
    // the picture reads.
    bool loadLogoTexture(const NUX::wstring& path);

    modelBuilderSettings modelBuilder_;
    NUX::GUI::widget* exportPanel_ = nullptr;
    NUX::GUI::widget* companyGroup_ = nullptr;
    std::array<NUX::GUI::textedit*, 7> editors_{};
    NUX::GUI::picturebox* logo_ = nullptr;
    NUX::GUI::widget* logoPanel_ = nullptr;
    NUX::CORE::textureStorage textures_;
    bool logoShown_ = false;
};

// Gives the main window's settings command the program's settings window:
// a new one each time the command runs, the previous one deleted.
void installCustomSettings(win1& window);
