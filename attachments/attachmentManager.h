// The part tool box of the teeth-position window: one tab per part panel
// (attachments, then brackets and 3D labels when they are built), an item
// that shows or hides the parts' manipulators, and the height of the box
// following the page shown.
#pragma once

#include "attachments/gBracketModifier.h"

#include "platform/os/osTypes.h"

#include <string>
#include <vector>

namespace NUX::GUI {
class button;
class guiController;
class tab;
class widget;
} // namespace NUX::GUI
class applicationInterface;

class attachmentManager {
public:
    enum PAGE_KIND : int { ATTACHMENTS = 0, BRACKETS = 1, LABELS = 2 };
    // Between the page's height and the tab's, and the tab's and the box's.
    static constexpr float tabHeadHeight = 42.0f, toolboxHeadHeight = 55.0f;

    attachmentManager();
    attachmentManager(const attachmentManager&) = delete;
    attachmentManager& operator=(const attachmentManager&) = delete;
    virtual ~attachmentManager();

    virtual void setGuiLanguage();
    virtual void onNew();
    // Builds the box and the panels whose "without" flag is false; false
    // when a descriptor or a panel cannot be built.
    virtual bool widgetsInit(const std::string& name, applicationInterface* app, partWindowData* windowData,
                             NUX::GUI::guiController* gui, bool withoutAttachments, bool withoutLabels,
                             bool withoutBrackets);
    // Brings the page of that kind to the front; nothing when it is not built.
    void selectTab(int kind);
    void toggleManipulator(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onTabChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // The kinds of the pages, in tab order.
    const std::vector<int>& pageKinds() const { return kinds_; }

    gAttachmentModifier attachmentPanel;
    gLabel3dModifier labelPanel;
    gBracketModifier bracketPanel;
    NUX::GUI::widget* toolbox = nullptr;
    NUX::GUI::tab* tab = nullptr;
    NUX::GUI::button* manipulatorItem = nullptr;
    NUX::GUI::widget* title = nullptr;
    std::vector<NUX::GUI::widget*> pages;
    std::vector<NUX::wstring> pageCaptions;

private:
    applicationInterface* app_ = nullptr;
    std::vector<int> kinds_;
};
