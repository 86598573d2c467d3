// The framework's settings, text input and language windows, hosted as modal
// windows inside the main window. The settings window shows four tabbed
// panels (general, face materials, snapshots, skin), three of them made of
// colour pickers (gColor); OK writes the edited values into the settings
// and calls saveCustomSettings, Cancel leaves them as they were.
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/winMainInterface.h"

#include "engine_types/scene/texture.h"

#include <array>
#include <string>

namespace NUX::GUI {
class tab;
class combobox;
class checkbox;
class textedit;
}

class commonSettingsInterface {
public:
    commonSettingsInterface() = default;
    commonSettingsInterface(const commonSettingsInterface&) = default;
    commonSettingsInterface& operator=(const commonSettingsInterface&) = default;
    virtual ~commonSettingsInterface() {}

    // The panel's widgets, loaded into the page `tabPage` of `tabs`.
    virtual bool widgetsInit(NUX::SYSTEM::winBase* parent, applicationInterface* app, NUX::GUI::guiController* gui,
                             NUX::GUI::tab* tabs, std::uint64_t tabPage) = 0;
    virtual void setGuiLanguage(applicationInterface* app, NUX::GUI::tab* tabs) = 0;
    // Settings -> widgets, and widgets -> settings.
    virtual void readFrom(applicationInterface& app) = 0;
    virtual void writeTo(applicationInterface& app) const = 0;

    std::uint64_t owner = 0;
    std::uint64_t page = 0;
    std::uint64_t flags = 0;
    std::uint64_t reserved = 0;
};

// A colour picker: a colour button, an alpha input and the caption label.
class gColor {
public:
    gColor() = default;
    gColor(const gColor&) = default;
    gColor& operator=(const gColor&) = default;
    virtual ~gColor() = default;

    // Loads gColor.nui as "<name>_..." under `parent`, with the caption text
    // number `captionText`. False when the descriptor cannot be loaded.
    bool widgetInit(const std::string& name, NUX::GUI::guiController* gui, NUX::GUI::widget* parent,
                    int captionText);
    void setDefaultColor(const NUX::CORE::color& c) { defaultColor = c; }
    void setHwnd(NUX::osHandle handle) { hwnd = handle; }
    // Shows or hides the alpha input; hidden, the colour is opaque (255).
    void showAlpha(bool show);
    float getLabelColorWidth() const;
    // The colour (alpha from the alpha input).
    NUX::CORE::color getColor() const;
    void setColor(const NUX::CORE::color& c);
    void onPick(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::SYSTEM::fieldBase<NUX::CORE::color> color;
    NUX::SYSTEM::fieldBase<bool> enabled{true};
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> changeDelegate;
    gSetValue alpha;
    NUX::osHandle hwnd = nullptr;
    NUX::CORE::color defaultColor{255, 255, 255, 255};
    NUX::wstring name;
    NUX::GUI::widget* container = nullptr;
    NUX::GUI::button* button = nullptr;
    NUX::GUI::label* colorLabel = nullptr;
};

class generalSettings : public commonSettingsInterface {
public:
    bool widgetsInit(NUX::SYSTEM::winBase* parent, applicationInterface* app, NUX::GUI::guiController* gui,
                     NUX::GUI::tab* tabs, std::uint64_t tabPage) override;
    void setGuiLanguage(applicationInterface* app, NUX::GUI::tab* tabs) override;
    void readFrom(applicationInterface& app) override;
    void writeTo(applicationInterface& app) const override;
    std::array<gColor, 2> colors;
    NUX::GUI::combobox* numeration = nullptr;
};

class faceMaterialSettings : public commonSettingsInterface {
public:
    bool widgetsInit(NUX::SYSTEM::winBase* parent, applicationInterface* app, NUX::GUI::guiController* gui,
                     NUX::GUI::tab* tabs, std::uint64_t tabPage) override;
    void setGuiLanguage(applicationInterface* app, NUX::GUI::tab* tabs) override;
    void readFrom(applicationInterface& app) override;
    void writeTo(applicationInterface& app) const override;
    std::array<gColor, 4> colors;
    gSetValue shininess;
    std::array<gColor, 3> moreColors;
};

class snapSettings : public commonSettingsInterface {
public:
    bool widgetsInit(NUX::SYSTEM::winBase* parent, applicationInterface* app, NUX::GUI::guiController* gui,
                     NUX::GUI::tab* tabs, std::uint64_t tabPage) override;
    void setGuiLanguage(applicationInterface* app, NUX::GUI::tab* tabs) override;
    void readFrom(applicationInterface& app) override;
    void writeTo(applicationInterface& app) const override;
    std::array<NUX::TEXTURE::img, 2> images;
    NUX::GUI::combobox* format = nullptr;
    NUX::GUI::checkbox* withLogo = nullptr;
};

class skinSettings : public commonSettingsInterface {
public:
    bool widgetsInit(NUX::SYSTEM::winBase* parent, applicationInterface* app, NUX::GUI::guiController* gui,
                     NUX::GUI::tab* tabs, std::uint64_t tabPage) override;
    void setGuiLanguage(applicationInterface* app, NUX::GUI::tab* tabs) override;
    void readFrom(applicationInterface& app) override;
    void writeTo(applicationInterface& app) const override;
    std::array<gColor, 5> colors;
    gSetValue contrast;
    NUX::GUI::guiController* gui = nullptr;
};

class winSettings : public winMainInterface {
public:
    winSettings(applicationInterface* app, int page);
    bool init() override;
    void setGuiLanguage() override;
    bool widgetsInit() override;
    virtual void show(float x, float y, float width, float height);
    using winMainInterface::show;
    // Stores the settings somewhere lasting; nothing here (the program's
    // settings window writes its settings file).
    virtual void saveCustomSettings() {}
    void windowIsClosing(bool& cancel) override;
    std::string descriptorName() const override { return "winSettings"; }
    std::string prefix() const override { return "settings_"; }
    void show() override;
    void onOk(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event);

    generalSettings general;
    faceMaterialSettings faceMaterial;
    snapSettings snap;
    skinSettings skin;

protected:
    // The tab control the panels are pages of (null before widgetsInit).
    NUX::GUI::tab* getTabs() const { return tabs_; }

private:
    NUX::GUI::tab* tabs_ = nullptr;
    int page_ = 0;
};

// A one-line text input: a prompt, the text, OK and Cancel. OK invokes the
// delegate with the window; the text is read with getText.
class winInput : public winMainInterface {
public:
    explicit winInput(applicationInterface* app);
    bool init() override;
    void setGuiLanguage() override;
    bool widgetsInit() override;
    virtual void show(float x, float y, float width, float height);
    using winMainInterface::show;
    void windowIsClosing(bool& cancel) override;
    std::string descriptorName() const override { return "winInput"; }
    std::string prefix() const override { return "input_"; }
    // The prompt and the starting text of the next show.
    void setInput(const NUX::wstring& prompt, const NUX::wstring& text);
    const NUX::wstring& getText() const { return text_; }
    void onOk(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> okDelegate;

private:
    NUX::wstring prompt_, text_;
    NUX::GUI::textedit* edit_ = nullptr;
    NUX::GUI::label* promptLabel_ = nullptr;
};

// The language choice: every shipped table by its own name; OK switches the
// host's language.
class winLanguage : public winMainInterface {
public:
    explicit winLanguage(applicationInterface* app);
    bool init() override;
    void show() override;
    bool widgetsInit() override;
    std::string descriptorName() const override { return "winLanguage"; }
    std::string prefix() const override { return "language_"; }
    void onOk(const NUX::SYSTEM::INPUT::inputEvent* event);

private:
    NUX::GUI::combobox* languages_ = nullptr;
};
