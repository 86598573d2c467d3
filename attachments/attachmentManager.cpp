#include "attachments/attachmentManager.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"

using NUX::wstring;

namespace {
constexpr int attachmentsText = 487, labelsText = 488, manipulatorText = 392;
}

attachmentManager::attachmentManager() = default;
attachmentManager::~attachmentManager() = default;

bool attachmentManager::widgetsInit(const std::string& name, applicationInterface* app, partWindowData* windowData,
                                    NUX::GUI::guiController* gui, bool withoutAttachments, bool withoutLabels, bool)
{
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
    if (!withoutAttachments) {
        attachmentPanel.windowData = windowData;
        attachmentPanel.application = app;
        if (!attachmentPanel.widgetsInit(name + "attachment_", gui))
            return false;
        pages.push_back(attachmentPanel.widgetGroup);
        pageCaptions.push_back(app->getText(attachmentsText));
        kinds_.push_back(ATTACHMENTS);
    }
    // The bracket page comes between these two once its panel exists.
    if (!withoutLabels) {
        labelPanel.windowData = windowData;
        labelPanel.application = app;
        if (!labelPanel.widgetsInit(name + "label_", gui))
            return false;
        pages.push_back(labelPanel.widgetGroup);
        pageCaptions.push_back(app->getText(labelsText));
        kinds_.push_back(LABELS);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i]->connect(tab, true);
        tab->addTab(pageCaptions[i], pages[i]->getName(),
                    wstring(kinds_[i] == LABELS ? u"RES_LABEL_3D_32" : u"RES_ATTACHMENT32"), -1);
    }
    NUX::SYSTEM::INPUT::inputEventDelegate changed(this, NUX::SYSTEM::stubOf<&attachmentManager::onTabChanged>);
    tab->registerInputEventCallBack(NUX::SYSTEM::INPUT::TAB_CHANGE, changed);
    NUX::SYSTEM::INPUT::inputEventDelegate manip(this, NUX::SYSTEM::stubOf<&attachmentManager::toggleManipulator>);
    manipulatorItem->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, manip);
    if (!pages.empty())
        tab->select(0);
    onTabChanged();
    setGuiLanguage();
    return true;
}

void attachmentManager::setGuiLanguage()
{
    attachmentPanel.setGuiLanguage();
    labelPanel.setGuiLanguage();
    if (manipulatorItem != nullptr && app_ != nullptr)
        manipulatorItem->setToolTip(app_->getText(manipulatorText));
}

void attachmentManager::onNew()
{
    attachmentPanel.onNew();
    labelPanel.onNew();
    if (tab != nullptr && manipulatorItem != nullptr && !manipulatorItem->isChecked())
        toggleManipulator();
}

void attachmentManager::selectTab(int kind)
{
    if (tab == nullptr)
        return;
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
    const int i = tab->selectedTab.cV() < 0 ? 0 : tab->selectedTab.cV();
    if (std::size_t(i) >= pages.size())
        return;
    title->setCaption(pageCaptions[std::size_t(i)], true);
    // Before the first layout a page has no height yet: the tab keeps the
    // height its descriptor gives.
    const float page = pages[std::size_t(i)]->getHeight();
    const float h = page > 0.0f ? page + tabHeadHeight : tab->getHeight();
    tab->setHeight(h);
    toolbox->setHeight(h + toolboxHeadHeight);
}

void attachmentManager::toggleManipulator(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (manipulatorItem == nullptr)
        return;
    const bool shown = !manipulatorItem->isChecked();
    manipulatorItem->setChecked(shown);
    attachmentPanel.manipVisible = shown;
    labelPanel.manipVisible = shown;
}
