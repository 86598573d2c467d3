/*
 * Builds a tool box with one tab for each part panel it is asked for and keeps caption, heights
 * and manipulator visibility in step with it. widgetsInit must run first: it finds the widgets,
 * builds the panels and fills pages, pageCaptions and kinds_, which share one index, the tab
 * position. Tab changes and clicks on the manipulator item then come back through the callbacks
 * registered there.
 */
#include "attachments/attachmentManager.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"

using NUX::wstring;

namespace {
constexpr int attachmentsText = 487, bracketsText = 536, labelsText = 488, manipulatorText = 392, noHandlesText = 9810;
}

attachmentManager::attachmentManager() = default;
attachmentManager::~attachmentManager() = default;

bool attachmentManager::widgetsInit(const std::string& name, applicationInterface* app, partWindowData* windowData,
                                    NUX::GUI::guiController* gui, bool withoutAttachments, bool withoutLabels,
                                    bool withoutBrackets)
{
    // Stored before the null test, so app_ can still be null after a failed call; setGuiLanguage
    // checks for that.
    app_ = app;
    if (gui == nullptr || app == nullptr || !gui->openFromResource("attachmentManagerToolbox", "nui", nullptr, name, true))
        return false;
    toolbox = gui->getWidget(name + "gToolbox");
    tab = gui->getTab(name + "gTab");
    manipulatorItem = gui->getButton(name + "gManip");
    title = gui->getWidget(name + "gTitle");
    if (toolbox == nullptr || tab == nullptr || manipulatorItem == nullptr || title == nullptr) {
        std::printf("attachmentManager::widgetsInit the descriptor lacks a widget\n");
        toolbox = nullptr;
        return false;
    }
    // Built in the order attachment, label, bracket; the tabs run
    // attachments, brackets, labels.
    if (!withoutAttachments) {
        attachmentPanel.windowData = windowData;
        attachmentPanel.application = app;
        if (!attachmentPanel.widgetsInit(name + "attachment_", gui))
            return false;
    }
    if (!withoutLabels) {
        labelPanel.windowData = windowData;
        labelPanel.application = app;
        if (!labelPanel.widgetsInit(name + "label_", gui))
            return false;
    }
    if (!withoutBrackets) {
        bracketPanel.windowData = windowData;
        bracketPanel.application = app;
        if (!bracketPanel.widgetsInit(name + "bracket_", gui))
            return false;
    }
    // Runs only after the panels are built, since it reads their widgetGroup. The three lists grow
    // together, so one index serves them all.
    const auto addPage = [&](bool without, gAttachmentModifierInterface& panel, int text, int kind) {
        if (without)
            return;
        pages.push_back(panel.widgetGroup);
        pageCaptions.push_back(app->getText(std::size_t(text)));
        kinds_.push_back(kind);
    };
    addPage(withoutAttachments, attachmentPanel, attachmentsText, ATTACHMENTS);
    addPage(withoutBrackets, bracketPanel, bracketsText, BRACKETS);
    addPage(withoutLabels, labelPanel, labelsText, LABELS);
    static const char16_t* const icons[3] = {u"RES_ATTACHMENT32", u"RES_BRACKETS32", u"RES_LABEL_3D_32"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i]->connect(tab, true);
        // Icons go by kind, not by tab position: without brackets kinds_ is {0, 2}, so the second
        // tab takes icons[2], the label icon.
        tab->addTab(pageCaptions[i], pages[i]->getName(), wstring(icons[kinds_[i]]), -1);
    }
    NUX::SYSTEM::INPUT::inputEventDelegate changed(this, NUX::SYSTEM::stubOf<&attachmentManager::onTabChanged>);
    tab->registerInputEventCallBack(NUX::SYSTEM::INPUT::TAB_CHANGE, changed);
    NUX::SYSTEM::INPUT::inputEventDelegate manip(this, NUX::SYSTEM::stubOf<&attachmentManager::toggleManipulator>);
    manipulatorItem->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, manip);
    if (!pages.empty())
        tab->select(0);
    // The parts move by keys, fields and typed distances; there are no drag
    // handles for them to show yet.
    manipulatorItem->setEnabled(false);
    // Called directly so that title and heights are set for the first page without relying on
    // select to raise the event.
    onTabChanged();
    setGuiLanguage();
    return true;
}

void attachmentManager::setGuiLanguage()
{
    attachmentPanel.setGuiLanguage();
    labelPanel.setGuiLanguage();
    bracketPanel.setGuiLanguage();
    if (manipulatorItem != nullptr && app_ != nullptr)
        manipulatorItem->setToolTip(app_->getText(manipulatorText) + u": " + app_->getText(noHandlesText));
}

void attachmentManager::onNew()
{
    attachmentPanel.onNew();
    labelPanel.onNew();
    bracketPanel.onNew();
    // Toggles only from the unchecked state, so manipulators end up shown whatever the state
    // before.
    if (tab != nullptr && manipulatorItem != nullptr && !manipulatorItem->isChecked())
        toggleManipulator();
}

void attachmentManager::selectTab(int kind)
{
    if (tab == nullptr)
        return;
    // Kind and tab position differ once a panel is left out: with labels alone, kind 2 sits at tab
    // 0. A kind without a page changes nothing.
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        if (kinds_[i] == kind) {
            tab->userSelect(int(i));
            onTabChanged();
            return;
        }
}

void attachmentManager::onTabChanged(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (pages.empty() || tab == nullptr)
        return;
    // A negative selection counts as the first page; an index past the list is ignored below.
    const int i = tab->selectedTab.cV() < 0 ? 0 : tab->selectedTab.cV();
    if (std::size_t(i) >= pages.size())
        return;
    title->setCaption(pageCaptions[std::size_t(i)], true);
    // Before the first layout a page has no height yet: the tab keeps the
    // height its descriptor gives.
    const float page = pages[std::size_t(i)]->getHeight();
    // A page 200 high gives a tab of 242 and a box of 297. With no page height, the box is sized
    // from the tab's present height.
    const float h = page > 0.0f ? page + tabHeadHeight : tab->getHeight();
    tab->setHeight(h);
    toolbox->setHeight(h + toolboxHeadHeight);
}

void attachmentManager::toggleManipulator(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (manipulatorItem == nullptr)
        return;
    // The item's check mark holds the state; the flags in all three panels are copies of it,
    // written even for a panel that has no page.
    const bool shown = !manipulatorItem->isChecked();
    manipulatorItem->setChecked(shown);
    attachmentPanel.manipVisible = shown;
    labelPanel.manipVisible = shown;
    bracketPanel.manipVisible = shown;
}
