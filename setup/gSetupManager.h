// The tabbed setup side panel of the teeth-position window: the setup main
// panel (gSetupMain: new, open and save of the virtual-setup project, one,
// two or four views, the manipulator switch and seven transparency sliders)
// in its first tab and the IPR tool in its second.
#pragma once

#include "setup/iprModifier.h"

#include "platform/os/osTypes.h"

#include <array>
#include <string>

namespace NUX::GUI {
class button;
class buttongroup;
class guiController;
class slider;
class tab;
class widget;
}
class applicationInterface;
class gwWizardContainerTeethPosition;

class gSetupMain {
public:
    // The sliders in declared order.
    enum SLIDER : int {
        TEETH_UPPER = 0, TEETH_LOWER, GINGIVA_LOWER, GINGIVA_UPPER, BONE_LOWER, BONE_UPPER, TEETH_BEFORE, SLIDER_COUNT
    };

    gSetupMain() = default;
    gSetupMain(const gSetupMain&) = delete;
    gSetupMain& operator=(const gSetupMain&) = delete;
    virtual ~gSetupMain() = default;

    virtual void setGuiLanguage();
    // Sliders at 255 (teeth before at 0), one view, manipulators shown again.
    virtual void onNew();
    virtual bool init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* window,
                      const std::string& prefix, bool hideManipulatorItem, bool hideTeethBefore);

    // The opacities the render pass uses, truncated to 0..255: teeth upper,
    // teeth lower, teeth before, gingiva upper, gingiva lower, bone upper,
    // bone lower.
    std::array<int, 7> opacities() const;

    gwWizardContainerTeethPosition* window = nullptr;
    NUX::GUI::widget* mainGroup = nullptr;
    std::array<NUX::GUI::slider*, SLIDER_COUNT> sliders{};
    applicationInterface* application = nullptr;
    NUX::GUI::buttongroup* viewGroup = nullptr;
    NUX::GUI::button* showHideManip = nullptr;
    NUX::GUI::button* newItem = nullptr;
    NUX::GUI::button* openItem = nullptr;
    NUX::GUI::button* saveItem = nullptr;
};

class gSetupManager {
public:
    static constexpr int tabHeightPad = 42;

    gSetupManager() = default;
    gSetupManager(const gSetupManager&) = delete;
    gSetupManager& operator=(const gSetupManager&) = delete;
    virtual ~gSetupManager() = default;

    virtual void setGuiLanguage();
    virtual void onNew();
    virtual bool init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* window,
                      const std::string& prefix, bool withIprTab, bool hideManipulatorItem, bool hideTeethBefore,
                      const NUX::wstring& firstTabText, const NUX::wstring& secondTabText);

    gSetupMain mainPanel;
    iprModifier iprTool;
    NUX::GUI::widget* toolbox = nullptr;
    applicationInterface* application = nullptr;
    NUX::wstring firstTabText, secondTabText;
    NUX::GUI::tab* tabWidget = nullptr;
    bool withIpr = false;
};
