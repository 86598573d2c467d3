/*
 * Implements the settings, text input and language dialogs, together with the pages of the
 * settings dialog and the colour control those pages are built from. Each settings page works in
 * three steps: widgetsInit builds its controls, readFrom fills them from the application whenever
 * the dialog is shown, and writeTo stores them when OK is pressed. Cancel skips writeTo, so
 * abandoned edits are overwritten by readFrom at the next show. The input dialog hands its text on
 * through a delegate, and the language dialog passes the chosen index to its host. Closing any of
 * the three goes through closeDialog, so a dialog can be shown again with the widgets it already
 * has.
 */
#include "framework_types/gui/winSettings.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/languageTable.h"

#include <algorithm>
#include <cstdio>

namespace {
using NUX::CORE::color;

NUX::GUI::widget* pageOf(NUX::GUI::guiController* gui, const std::string& name) { return gui->getWidget(name); }

// Brightens a colour by `percent` towards white (a widget's highlighted shade).
color lighten(const color& c, float percent)
{
    // Each channel moves the fraction t of its distance to 255, so the result stays within a byte.
    // With 50 percent, a channel of 55 becomes 55 + 200 * 0.5 = 155. The fraction is cut off, not
    // rounded, and the alpha is kept.
    const float t = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
    auto up = [t](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) * t); };
    return color(up(c.r), up(c.g), up(c.b), c.a);
}
} // namespace

// ---- gColor

bool gColor::widgetInit(const std::string& name_, NUX::GUI::guiController* gui, NUX::GUI::widget* parent,
                        int captionText)
{
    // The descriptor is loaded with the prefix `name_` plus an underscore, which lets several
    // colour controls share one GUI: the button of "settings_gSurface" is found as
    // "settings_gSurface_gColor".
    if (gui == nullptr || !gui->openFromResource("gColor", "nui", parent, name_ + "_", true))
        return false;
    const std::string p = name_ + "_";
    container = gui->getWidget(p + "gColorPanel");
    button = gui->getButton(p + "gColor");
    colorLabel = gui->getLabel(p + "gLabel");
    if (container == nullptr || button == nullptr || colorLabel == nullptr) {
        std::printf("gColor::widgetInit %s: the descriptor lacks a widget\n", name_.c_str());
        // Takes the half-built control out of the GUI again and clears the pointer, so that
        // container does not refer to a removed widget.
        gui->removeWidget(container);
        container = nullptr;
        return false;
    }
    name = NUX::GUI::widen(name_);
    colorLabel->setCaptionTextNumber(captionText);
    colorLabel->applyLanguage();
    button->setColorPicker(true);
    container->enabled.connect(&enabled, true);
    NUX::SYSTEM::INPUT::inputEventDelegate picked(this, NUX::SYSTEM::stubOf<&gColor::onPick>);
    button->registerInputEventCallBack(NUX::SYSTEM::INPUT::VALUE_CHANGE, picked);
    // The alpha control is created without a parent and attached to the colour's container
    // afterwards, which is why `alpha.container` is used right after this check.
    if (!alpha.widgetInit(name_ + "_gAlpha", gui, nullptr))
        return false;
    alpha.container->connect(container, true);
    // The limits match an alpha stored in one byte, and whole numbers are enough for it.
    alpha.maximum = 255.0f;
    alpha.minimum = 0.0f;
    alpha.defaultValue = 255.0f;
    alpha.step = 5.0f;
    alpha.decimals = 0;
    alpha.setCaption(winInterface::text(9170));
    alpha.setValue(255.0f, false);
    // Runs last because setColor also writes the alpha control: the alpha of defaultColor replaces
    // the 255 set just above.
    setColor(defaultColor);
    return true;
}

// Hiding the alpha also sets it to 255, so getColor then returns an opaque colour. This lasts
// until the next setColor, which puts the alpha of its own colour into the hidden control, from
// where getColor hands it back.
void gColor::showAlpha(bool show)
{
    if (alpha.container != nullptr)
        alpha.container->visible = show;
    if (!show)
        alpha.setValue(255.0f, true);
}

float gColor::getLabelColorWidth() const { return colorLabel->getWidth(); }

NUX::CORE::color gColor::getColor() const
{
    // The field supplies red, green and blue, while the alpha comes from its own control. The
    // clamp comes before the cast because converting a float outside the byte's range is
    // undefined.
    NUX::CORE::color c = color.cV();
    c.a = static_cast<std::uint8_t>(std::clamp(alpha.getValue(), 0.0f, 255.0f));
    return c;
}

void gColor::setColor(const NUX::CORE::color& c)
{
    color = c;
    // Before widgetInit there is no button, and the colour is then just kept in the field and the
    // alpha control.
    if (button != nullptr)
        button->setPickedColor(c);
    alpha.setValue(static_cast<float>(c.a), false);
}

void gColor::onPick(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (button == nullptr)
        return;
    // The alpha of the picked colour has no effect on getColor, which takes it from the alpha
    // control. The field is updated before the delegate runs, so a receiver that calls getColor
    // sees the new colour.
    NUX::CORE::color c = button->getPickedColor();
    color = c;
    if (changeDelegate)
        changeDelegate->invoke();
}

// ---- generalSettings: crown numbering and the 3D view's colours

bool generalSettings::widgetsInit(NUX::SYSTEM::winBase*, applicationInterface*, NUX::GUI::guiController* gui,
                                  NUX::GUI::tab*, std::uint64_t)
{
    NUX::GUI::widget* page = pageOf(gui, "settings_gGeneral");
    numeration = gui->getCombobox("settings_gNumeration");
    if (page == nullptr || numeration == nullptr)
        return false;
    bool ok = colors[0].widgetInit("settings_gBackground", gui, page, 9160);
    // The call stands to the left of `&& ok`, so the second control is built even when the first
    // one failed.
    ok = colors[1].widgetInit("settings_gSurface", gui, page, 9161) && ok;
    for (gColor& c : colors)
        c.showAlpha(false);
    return ok;
}

void generalSettings::setGuiLanguage(applicationInterface*, NUX::GUI::tab*) {}

void generalSettings::readFrom(applicationInterface& app)
{
    // The combobox index is used directly as the numbering value, here and in writeTo, so the
    // order of its items in the descriptor must follow those values.
    if (numeration != nullptr && app.settings != nullptr)
        numeration->select(static_cast<int>(app.settings->crownNumeration.cV()));
    // `owner` carries the address of the host's 3D view as an integer, set by winSettings::show
    // before this runs. It is zero without a host, and the two colours are then left as they are.
    // The cast back is unchecked, so nothing but a sceneView address may be stored there.
    if (auto* view = reinterpret_cast<NUX::GUI::sceneView*>(owner)) {
        colors[0].setColor(view->background);
        colors[1].setColor(view->surface);
    }
}

void generalSettings::writeTo(applicationInterface& app) const
{
    // A negative index means that nothing is selected. Converted to the unsigned setting it would
    // become a huge number, so the old value stays instead.
    if (numeration != nullptr && app.settings != nullptr && numeration->getSelected() >= 0)
        app.settings->crownNumeration = static_cast<NUX::ulong32>(numeration->getSelected());
    if (auto* view = reinterpret_cast<NUX::GUI::sceneView*>(owner)) {
        view->background = colors[0].getColor();
        view->surface = colors[1].getColor();
    }
}

// ---- faceMaterialSettings: the materials of the model kinds

namespace {
using FM = applicationSettingsInterface::FACE_MATERIAL_TYPE;
// The position in this array ties a material to its control and caption: entry i belongs to
// `colors[i]` and to `texts[i]` in widgetsInit. Reordering one of them alone would show a material
// under another one's caption.
constexpr FM firstKinds[4] = {applicationSettingsInterface::FACE_MATERIAL_MODEL,
                              applicationSettingsInterface::FACE_MATERIAL_CROWN,
                              applicationSettingsInterface::FACE_MATERIAL_ATTACHMENT,
                              applicationSettingsInterface::FACE_MATERIAL_BRACKET};
// Paired in the same way with moreColors and moreTexts. The widget names continue the first
// group's numbering, so entry 0 is "settings_gMaterial4" and entry 2 is "settings_gMaterial6".
constexpr FM moreKinds[3] = {applicationSettingsInterface::FACE_MATERIAL_LABEL,
                             applicationSettingsInterface::FACE_MATERIAL_SCAN_HOLDER,
                             applicationSettingsInterface::FACE_MATERIAL_PUTTY};
} // namespace

bool faceMaterialSettings::widgetsInit(NUX::SYSTEM::winBase*, applicationInterface*, NUX::GUI::guiController* gui,
                                       NUX::GUI::tab*, std::uint64_t)
{
    NUX::GUI::widget* page = pageOf(gui, "settings_gMaterials");
    if (page == nullptr)
        return false;
    static const int texts[4] = {9162, 9163, 9164, 9165};
    static const int moreTexts[3] = {9166, 9167, 9168};
    bool ok = true;
    // The call comes before `&& ok`, so one failed control does not stop the others from being
    // built, and the failure is still reported at the end.
    for (int i = 0; i < 4; ++i)
        ok = colors[i].widgetInit("settings_gMaterial" + std::to_string(i), gui, page, texts[i]) && ok;
    ok = shininess.widgetInit("settings_gShininess", gui, nullptr) && ok;
    if (shininess.container != nullptr)
        shininess.container->connect(page, true);
    shininess.maximum = 128.0f;
    shininess.minimum = 0.0f;
    shininess.defaultValue = 20.0f;
    shininess.step = 4.0f;
    shininess.decimals = 0;
    shininess.setCaption(winInterface::text(9169));
    for (int i = 0; i < 3; ++i)
        ok = moreColors[i].widgetInit("settings_gMaterial" + std::to_string(4 + i), gui, page, moreTexts[i]) && ok;
    for (gColor& c : colors)
        c.showAlpha(false);
    for (gColor& c : moreColors)
        c.showAlpha(false);
    return ok;
}

void faceMaterialSettings::setGuiLanguage(applicationInterface*, NUX::GUI::tab*)
{
    // This caption was set as finished text and not as a text number, so it has to be fetched
    // again after a language change.
    shininess.setCaption(winInterface::text(9169));
}

void faceMaterialSettings::readFrom(applicationInterface& app)
{
    if (app.settings == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        colors[i].setColor(app.settings->materials[firstKinds[i]].diffuse.cV());
    for (int i = 0; i < 3; ++i)
        moreColors[i].setColor(app.settings->materials[moreKinds[i]].diffuse.cV());
    // One control stands for the shininess of four materials and shows that of the first,
    // FACE_MATERIAL_MODEL.
    shininess.setValue(app.settings->materials[firstKinds[0]].shininess.cV(), false);
}

void faceMaterialSettings::writeTo(applicationInterface& app) const
{
    if (app.settings == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        app.settings->materials[firstKinds[i]].diffuse = colors[i].getColor();
    for (int i = 0; i < 3; ++i)
        app.settings->materials[moreKinds[i]].diffuse = moreColors[i].getColor();
    // Gives all four materials in firstKinds the same shininess, so values that differed before
    // are levelled by OK. The three in moreKinds keep theirs.
    for (FM kind : firstKinds)
        app.settings->materials[kind].shininess = shininess.getValue();
}

// ---- snapSettings: the snapshot file kind

bool snapSettings::widgetsInit(NUX::SYSTEM::winBase*, applicationInterface*, NUX::GUI::guiController* gui,
                               NUX::GUI::tab*, std::uint64_t)
{
    format = gui->getCombobox("settings_gSnapFormat");
    withLogo = gui->getCheckbox("settings_gSnapLogo");
    return format != nullptr && withLogo != nullptr;
}

void snapSettings::setGuiLanguage(applicationInterface*, NUX::GUI::tab*) {}
void snapSettings::readFrom(applicationInterface&) {}
void snapSettings::writeTo(applicationInterface&) const {}

// ---- skinSettings: the GUI's colours

namespace {
// Entry i belongs to `colors[i]` and to caption `texts[i]` in widgetsInit, so the orders must stay
// in step.
constexpr NUX::GUI::WIDGET_CLASS_COLOR skinClasses[5] = {NUX::GUI::COLOR_WINDOW, NUX::GUI::COLOR_PANEL,
                                                         NUX::GUI::COLOR_BUTTON, NUX::GUI::COLOR_CAPTION,
                                                         NUX::GUI::COLOR_TEXT};
}

bool skinSettings::widgetsInit(NUX::SYSTEM::winBase*, applicationInterface*, NUX::GUI::guiController* gui_,
                               NUX::GUI::tab*, std::uint64_t)
{
    // Kept because readFrom and writeTo work on the GUI's live colour table and get only the
    // application as an argument.
    gui = gui_;
    NUX::GUI::widget* page = pageOf(gui, "settings_gSkin");
    if (page == nullptr)
        return false;
    static const int texts[5] = {9171, 9172, 9173, 9174, 9175};
    bool ok = true;
    for (int i = 0; i < 5; ++i) {
        ok = colors[i].widgetInit("settings_gSkin" + std::to_string(i), gui, page, texts[i]) && ok;
        colors[i].showAlpha(false);
    }
    ok = contrast.widgetInit("settings_gContrast", gui, nullptr) && ok;
    if (contrast.container != nullptr)
        contrast.container->connect(page, true);
    contrast.maximum = 100.0f;
    contrast.minimum = 0.0f;
    contrast.defaultValue = 45.0f;
    contrast.step = 5.0f;
    contrast.decimals = 0;
    contrast.setCaption(winInterface::text(9176));
    return ok;
}

void skinSettings::setGuiLanguage(applicationInterface*, NUX::GUI::tab*) { contrast.setCaption(winInterface::text(9176)); }

void skinSettings::readFrom(applicationInterface& app)
{
    // The colours come from the running GUI, while the contrast below comes from the settings.
    if (gui != nullptr)
        for (int i = 0; i < 5; ++i)
            colors[i].setColor(gui->getColor(skinClasses[i], NUX::GUI::SHADE_NORMAL));
    if (app.settings != nullptr)
        contrast.setValue(static_cast<float>(app.settings->skin.skinValue.cV()), false);
}

void skinSettings::writeTo(applicationInterface& app) const
{
    if (gui != nullptr)
        for (int i = 0; i < 5; ++i) {
            const color c = colors[i].getColor();
            gui->setColor(skinClasses[i], NUX::GUI::SHADE_NORMAL, c);
            // Half the contrast is used as the percentage, so the full 100 goes only halfway to
            // white. At the default of 45 it is 22.5 percent, and a channel of 100 becomes 100 +
            // 155 * 0.225 = 134.875, stored as 134.
            gui->setColor(skinClasses[i], NUX::GUI::SHADE_HIGHLIGHTED, lighten(c, contrast.getValue() * 0.5f));
        }
    if (app.settings != nullptr)
        app.settings->skin.skinValue = static_cast<unsigned char>(contrast.getValue());
}

// ---- winSettings

winSettings::winSettings(applicationInterface* app, int page) : winMainInterface(app, false, false, u""), page_(page) {}

bool winSettings::init() { return winMainInterface::init(); }

bool winSettings::widgetsInit()
{
    if (!winMainInterface::widgetsInit())
        return false;
    // Starts a fresh list, so that the check below concerns this window's own widgets.
    missing_.clear();
    NUX::GUI::guiController* gui = hostGui();
    tabs_ = findWidget<NUX::GUI::tab>("settings_gTabs");
    auto* ok = findWidget<NUX::GUI::button>("settings_gOk");
    auto* cancel = findWidget<NUX::GUI::button>("settings_gCancel");
    // The results are not needed here. The pages are looked up so that a missing one is caught by
    // reportMissing, before the panels search for them.
    for (const char* page : {"settings_gGeneral", "settings_gMaterials", "settings_gSnap", "settings_gSkin"})
        findWidget(page);
    if (!reportMissing("winSettings"))
        return false;
    applicationInterface* app = frameworkApplication();
    bool panels = true;
    std::uint64_t page = 0;
    // Builds every panel even after one has failed, since the call precedes `&& panels`. The same
    // four panels are listed in setGuiLanguage, show and onOk, so a new panel must be added in all
    // of them.
    for (commonSettingsInterface* panel : std::initializer_list<commonSettingsInterface*>{&general, &faceMaterial, &snap, &skin})
        panels = panel->widgetsInit(this, app, gui, tabs_, page++) && panels;
    if (!panels) {
        std::printf("winSettings::widgetsInit a settings panel could not be built\n");
        return false;
    }
    bindClick<&winSettings::onOk>(ok, this);
    bindClick<&winSettings::onCancel>(cancel, this);
    // The requested page is forced into the four that exist: -1 opens page 0 and 7 opens page 3.
    tabs_->select(std::clamp(page_, 0, 3));
    return true;
}

void winSettings::setGuiLanguage()
{
    winMainInterface::setGuiLanguage();
    applicationInterface* app = frameworkApplication();
    for (commonSettingsInterface* panel : std::initializer_list<commonSettingsInterface*>{&general, &faceMaterial, &snap, &skin})
        panel->setGuiLanguage(app, tabs_);
}

void winSettings::show()
{
    // The general panel edits the host's 3D view colours.
    general.owner = reinterpret_cast<std::uint64_t>(host_ != nullptr ? host_->getSceneView() : nullptr);
    // The widgets are built at the first show. If that fails, the dialog stays closed.
    if (!isWidgetsInitialised() && !init())
        return;
    // Runs at every show, before the window appears, so the controls start from the current values
    // and not from edits cancelled earlier.
    if (applicationInterface* app = frameworkApplication())
        for (commonSettingsInterface* panel : std::initializer_list<commonSettingsInterface*>{&general, &faceMaterial, &snap, &skin})
            panel->readFrom(*app);
    winMainInterface::show();
}

void winSettings::show(float x, float y, float width, float height)
{
    // Comes first because the first show builds the widgets, and dialog_ is null before that.
    show();
    if (dialog_ != nullptr)
        dialog_->setRect2D(x, y, width, height);
}

void winSettings::onOk(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The panels write first, so that saveCustomSettings runs with the new values already in
    // place.
    if (applicationInterface* app = frameworkApplication())
        for (commonSettingsInterface* panel : std::initializer_list<commonSettingsInterface*>{&general, &faceMaterial, &snap, &skin})
            panel->writeTo(*app);
    saveCustomSettings();
    closeDialog();
}

void winSettings::onCancel(const NUX::SYSTEM::INPUT::inputEvent*) { closeDialog(); }

void winSettings::windowIsClosing(bool& cancel)
{
    // Refuses the close itself and hides the dialog instead, so the widgets remain for the next
    // show.
    cancel = true;
    closeDialog();
}

// ---- winInput

winInput::winInput(applicationInterface* app) : winMainInterface(app, false, false, u"") {}

bool winInput::init() { return winMainInterface::init(); }

bool winInput::widgetsInit()
{
    if (!winMainInterface::widgetsInit())
        return false;
    missing_.clear();
    promptLabel_ = findWidget<NUX::GUI::label>("input_gPrompt");
    edit_ = findWidget<NUX::GUI::textedit>("input_gText");
    auto* ok = findWidget<NUX::GUI::button>("input_gOk");
    auto* cancel = findWidget<NUX::GUI::button>("input_gCancel");
    if (!reportMissing("winInput"))
        return false;
    bindClick<&winInput::onOk>(ok, this);
    bindClick<&winInput::onCloseDialog>(cancel, this);
    // The TEXT_ENTER event of the edit field runs the same handler as the OK button.
    NUX::SYSTEM::INPUT::inputEventDelegate enter(this, NUX::SYSTEM::stubOf<&winInput::onOk>);
    edit_->registerInputEventCallBack(NUX::SYSTEM::INPUT::TEXT_ENTER, enter);
    return true;
}

void winInput::setGuiLanguage()
{
    winMainInterface::setGuiLanguage();
    // Puts the caller's prompt back after the base class has set the captions for the language. An
    // empty prompt leaves the descriptor's caption in place.
    if (promptLabel_ != nullptr && !prompt_.empty())
        promptLabel_->setCaption(prompt_, true);
}

void winInput::setInput(const NUX::wstring& prompt, const NUX::wstring& text)
{
    // Both strings are stored first, so this may be called before the widgets exist; show applies
    // them later.
    prompt_ = prompt;
    text_ = text;
    if (promptLabel_ != nullptr && !prompt_.empty())
        promptLabel_->setCaption(prompt_, true);
    if (edit_ != nullptr)
        edit_->setCaption(text_, true);
}

void winInput::show(float x, float y, float width, float height)
{
    winMainInterface::show();
    // Applies the stored strings once more, for a setInput made before the widgets existed. It
    // also discards typing that was cancelled, because text_ takes over the typed text only in
    // onOk.
    setInput(prompt_, text_);
    if (dialog_ != nullptr)
        dialog_->setRect2D(x, y, width, height);
}

void winInput::onOk(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (edit_ != nullptr)
        text_ = edit_->getCaption();
    // The text is taken over and the dialog closed before the delegate runs. The receiver
    // therefore finds the new text, and if it shows this dialog again, the dialog is not closed
    // straight afterwards.
    closeDialog();
    if (okDelegate)
        okDelegate->invoke(NUX::SYSTEM::toArgument(this));
}

void winInput::windowIsClosing(bool& cancel)
{
    cancel = true;
    closeDialog();
}

// ---- winLanguage

winLanguage::winLanguage(applicationInterface* app) : winMainInterface(app, false, false, u"") {}

bool winLanguage::init() { return winMainInterface::init(); }

bool winLanguage::widgetsInit()
{
    if (!winMainInterface::widgetsInit())
        return false;
    missing_.clear();
    languages_ = findWidget<NUX::GUI::combobox>("language_gLanguages");
    auto* ok = findWidget<NUX::GUI::button>("language_gOk");
    auto* cancel = findWidget<NUX::GUI::button>("language_gCancel");
    if (!reportMissing("winLanguage"))
        return false;
    bindClick<&winLanguage::onOk>(ok, this);
    bindClick<&winLanguage::onCloseDialog>(cancel, this);
    return true;
}

void winLanguage::show()
{
    // languages_ is found during init, so the list can be filled only after it.
    if (!isWidgetsInitialised() && !init())
        return;
    applicationInterface* app = frameworkApplication();
    if (languages_ != nullptr && app != nullptr) {
        // The list is rebuilt at every show; without clearing, the entries would pile up.
        languages_->clear();
        // Adds one entry per table, in order, because onOk uses the combobox index as the language
        // index. A table that is too short or has an empty first text still gets an entry, "?", so
        // with three tables of which the second is empty, the third keeps index 2.
        for (const auto& table : app->languageTables)
            languages_->addItem(table.size() > languageTable::languageNameText && !table[0].empty() ? table[0] : u"?");
        if (app->settings != nullptr)
            languages_->select(app->settings->languageIndex);
    }
    winMainInterface::show();
}

void winLanguage::onOk(const NUX::SYSTEM::INPUT::inputEvent*)
{
    closeDialog();
    const int index = languages_ != nullptr ? languages_->getSelected() : -1;
    // With nothing selected the dialog just closes and the language stays.
    if (index < 0)
        return;
    // The host is asked first, so that the change runs on the window that hosts this dialog;
    // without a host the dialog handles it itself.
    if (host_ != nullptr)
        host_->changeLanguage(index);
    else
        changeLanguage(index);
}
