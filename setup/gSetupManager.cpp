/*
 * Loads the setup side panel from two GUI descriptors, wires its buttons to the window's commands
 * and puts its controls back for a new setup. gSetupManager::init has to succeed first: it loads
 * the tab frame, has gSetupMain::init load and bind the main page, hangs that page in the first
 * tab and, on request, the IPR tool in a second. Clicks then go straight to the window passed in,
 * which is held as a plain pointer and not owned here. onNew and setGuiLanguage go from the
 * manager to both pages.
 */
#include "setup/gSetupManager.h"

#include "setup/gwWizardContainerTeethPosition.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"

#include <algorithm>
#include <cstdio>

namespace {

// Binds a left click on w to a member function named as a template argument, so stubOf makes a
// separate stub for each handler at compile time. A null widget is passed over without a callback.
template <auto Member, typename C>
void bindClick(NUX::GUI::widget* w, C* object)
{
    if (w == nullptr)
        return;
    NUX::SYSTEM::INPUT::inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
    w->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
}

} // namespace

// ---- gSetupMain

bool gSetupMain::init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* w,
                      const std::string& prefix, bool hideManipulatorItem, bool hideTeethBefore)
{
    application = app;
    window = w;
    const std::string p = prefix + "_gSetupMain_";
    if (gui == nullptr || w == nullptr || !gui->openFromResource("gwTeethPosition", "nui", w->getCommand(), p, true))
        return false;
    mainGroup = gui->getWidget(p + "gWidgetgroup");
    // The names stand in the order of the SLIDER enum, because the loop stores the widget of
    // names[i] in sliders[i]. A new slider needs its enum value and its name at the same place.
    static const char* names[SLIDER_COUNT] = {"gSliderTeethUpper", "gSliderTeethLower", "gSliderGingivaLower",
                                              "gSliderGingivaUpper", "gSliderBoneLower",  "gSliderBoneUpper",
                                              "gSliderTeethBefore"};
    for (int i = 0; i < SLIDER_COUNT; ++i)
        sliders[std::size_t(i)] = gui->getSlider(p + names[i]);
    viewGroup = gui->getButtongroup(p + "gButtongroup");
    showHideManip = gui->getButton(p + "gShowHideManip");
    newItem = gui->getButton(p + "gNew");
    openItem = gui->getButton(p + "gOpen");
    saveItem = gui->getButton(p + "gSave");
    NUX::GUI::widget* teethBefore = gui->getWidget(p + "gPanelTeethBefore");
    if (mainGroup == nullptr || viewGroup == nullptr || showHideManip == nullptr || newItem == nullptr ||
        openItem == nullptr || saveItem == nullptr || teethBefore == nullptr ||
        std::find(sliders.begin(), sliders.end(), nullptr) != sliders.end()) {
        std::puts("gSetupMain::init the descriptor lacks a widget");
        return false;
    }
    showHideManip->setVisible(!hideManipulatorItem);
    teethBefore->setVisible(!hideTeethBefore);
    bindClick<&gwWizardContainerTeethPosition::newSetup>(newItem, w);
    bindClick<&gwWizardContainerTeethPosition::openProject>(openItem, w);
    bindClick<&gwWizardContainerTeethPosition::saveProject>(saveItem, w);
    // onShowHideManip is a member of the base class, so the object goes in as a pointer to that
    // base; a base can lie at another address than the derived object.
    bindClick<&gwWizardContainerObjPosition::onShowHideManip>(showHideManip, static_cast<gwWizardContainerObjPosition*>(w));
    NUX::SYSTEM::INPUT::inputEventDelegate split(static_cast<gwWizardContainerObjPosition*>(w),
                                                 NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::onSplit>);
    viewGroup->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, split);
    return true;
}

void gSetupMain::setGuiLanguage() {}

void gSetupMain::onNew()
{
    // newItem is null until init has looked up the widgets, so an earlier call changes nothing.
    if (newItem == nullptr)
        return;
    for (int i = 0; i < SLIDER_COUNT; ++i) {
        NUX::GUI::slider* s = sliders[std::size_t(i)];
        s->valueType = 1;
        s->valueMin = 0.0f;
        s->valueMax = 255.0f;
        s->value = i == TEETH_BEFORE ? 0.0f : 255.0f;
    }
    viewGroup->select(0);
    // The window's handler is called only while manipulatorShown is false, so manipulators that
    // are already visible stay as they are when the button is unchecked.
    if (showHideManip->isChecked() && window != nullptr) {
        showHideManip->setChecked(false);
        if (!window->manipulatorShown.cV())
            window->onShowHideManip(nullptr);
    }
}

std::array<int, 7> gSetupMain::opacities() const
{
    auto at = [&](int i) {
        const NUX::GUI::slider* s = sliders[std::size_t(i)];
        // The float is cut to a whole number before clamping: 254.9 gives 254 and -3.0 gives 0. A
        // missing slider counts as 255.
        return s != nullptr ? std::clamp(int(s->value.cV()), 0, 255) : 255;
    };
    // The result is not in SLIDER order: TEETH_BEFORE comes third, and upper precedes lower for
    // gingiva and bone.
    return {at(TEETH_UPPER), at(TEETH_LOWER), at(TEETH_BEFORE), at(GINGIVA_UPPER),
            at(GINGIVA_LOWER), at(BONE_UPPER), at(BONE_LOWER)};
}

// ---- gSetupManager

bool gSetupManager::init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* w,
                         const std::string& prefix, bool withIprTab, bool hideManipulatorItem, bool hideTeethBefore,
                         const NUX::wstring& first, const NUX::wstring& second)
{
    application = app;
    firstTabText = first;
    secondTabText = second;
    withIpr = withIprTab;
    const std::string p = prefix + "_gSetupManager_";
    if (gui == nullptr || w == nullptr || !gui->openFromResource("gSetupManager", "nui", w->getCommand(), p, true))
        return false;
    toolbox = gui->getWidget(p + "gToolbox");
    tabWidget = gui->getTab(p + "gTab");
    if (toolbox == nullptr || tabWidget == nullptr)
        return false;
    if (!mainPanel.init(app, gui, w, prefix, hideManipulatorItem, hideTeethBefore))
        return false;
    // The tab refers to the page by its widget name, so mainPanel.init must have loaded the group
    // before this point.
    mainPanel.mainGroup->connect(tabWidget, true);
    tabWidget->addTab(first, mainPanel.mainGroup->getName(), NUX::wstring(u"RES_SMILE32"), -1);
    if (withIprTab) {
        if (!iprTool.widgetsInit(app, w, tabWidget))
            return false;
        tabWidget->addTab(second, iprTool.panel()->getName(), NUX::wstring(u"RES_IPR32"), -1);
    }
    tabWidget->select(0);
    return true;
}

void gSetupManager::setGuiLanguage()
{
    mainPanel.setGuiLanguage();
    iprTool.setGuiLanguage();
}

void gSetupManager::onNew()
{
    mainPanel.onNew();
    // The IPR tool is reset even if init was told to leave out its tab.
    iprTool.resetPanel();
}
