#include "framework_types/gui/gToolboxTeeth.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/readableText.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationStateManagerInterface.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <string>

namespace {
const char* const jawIds[2] = {"gUpper", "gLower"};
}

bool gToolboxTeeth::widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface* app,
                               workSheet* sheet)
{
    if (gui == nullptr || !gui->openFromResource("gToolboxTeeth", "nui", nullptr, name + "_", true))
        return false;
    const std::string p = name + "_";
    NUX::GUI::widget* box = gui->getWidget(p + "gTeethContainer");
    title_ = gui->getLabel(p + "gTitle");
    bool ok = box != nullptr && title_ != nullptr;
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < crownsPerJaw; ++i) {
            teeth_[jaw][i] = gui->getButton(p + jawIds[jaw] + std::to_string(i));
            ok = ok && teeth_[jaw][i] != nullptr;
        }
    if (!ok) {
        std::printf("gToolboxTeeth::widgetInit %s: the descriptor lacks a widget\n", name.c_str());
        gui->removeWidget(box);
        teeth_ = {};
        return false;
    }
    app_ = app;
    sheet_ = sheet;
    gui_ = gui;
    prefix_ = p;
    container = box;
    container->enabled.connect(&enabled, true);
    NUX::SYSTEM::INPUT::inputEventDelegate click(this, NUX::SYSTEM::stubOf<&gToolboxTeeth::onClick>);
    NUX::SYSTEM::INPUT::inputEventDelegate dbl(this, NUX::SYSTEM::stubOf<&gToolboxTeeth::onDblClick>);
    for (auto& jaw : teeth_)
        for (NUX::GUI::button* b : jaw) {
            b->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, click);
            b->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_DOUBLE_CLICK, dbl);
        }
    numberCrowns();
    return true;
}

bool gToolboxTeeth::arrangeInHalves(float crownWidth, float crownHeight)
{
    if (gui_ == nullptr || container == nullptr)
        return false;
    // Arranged before (the chart is shared by several pages): the rows stay,
    // the crowns take the size asked for.
    if (gui_->getWidget(prefix_ + "gHalf0") != nullptr) {
        for (auto& jaw : teeth_)
            for (NUX::GUI::button* b : jaw)
                b->setSize(crownWidth, crownHeight);
        container->refresh();
        return true;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nui version=\"2\">\n";
    x += "<panel id=\"gHalves\" fill=\"horizontal\" padding=\"0\" spacing=\"2\">\n";
    for (int row = 0; row < 4; ++row)
        x += " <panel id=\"gHalf" + std::to_string(row) +
             "\" orientation=\"horizontal\" fill=\"horizontal\" padding=\"0\" spacing=\"1\"/>\n";
    x += "</panel>\n</nui>\n";
    if (!gui_->openFromMemory(x, container, NUX::OS::fromUtf8(prefix_), true, "teeth chart halves"))
        return false;
    std::array<NUX::GUI::widget*, 4> rows{};
    for (int row = 0; row < 4; ++row)
        if ((rows[std::size_t(row)] = gui_->getWidget(prefix_ + "gHalf" + std::to_string(row))) == nullptr)
            return false;
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < crownsPerJaw; ++i) {
            NUX::GUI::button* b = teeth_[jaw][i];
            b->connect(rows[std::size_t(2 * jaw + (i < crownsPerJaw / 2 ? 0 : 1))], false);
            b->setSize(crownWidth, crownHeight);
        }
    for (const char* old : {"gUpperRow", "gLowerRow"})
        if (NUX::GUI::widget* w = gui_->getWidget(prefix_ + old))
            w->setVisible(false);
    container->refresh();
    return true;
}

void gToolboxTeeth::numberCrowns()
{
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < crownsPerJaw; ++i) {
            const auto set = static_cast<workSheet::CROWN_SET>(jaw);
            const unsigned n = sheet_ != nullptr
                                   ? sheet_->getCrownNumber(static_cast<unsigned>(jaw * crownsPerJaw + i))
                                   : workSheet::getCrownNumber(set, applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                                               static_cast<unsigned>(i));
            teeth_[jaw][i]->setCaption(static_cast<int>(n), true);
        }
}

void gToolboxTeeth::followState(NUX::ulong32 state)
{
    if (container != nullptr)
        container->visible = visibleStates.count(state) != 0;
}

NUX::GUI::button* gToolboxTeeth::getTooth(workSheet::CROWN_SET set, int index) const
{
    if (set > workSheet::LOWER_CROWN || index < 0 || index >= crownsPerJaw)
        return nullptr;
    return teeth_[set][index];
}

NUX::CORE::color gToolboxTeeth::getToothColor(workSheet::CROWN_SET set, int index) const
{
    const NUX::GUI::button* b = getTooth(set, index);
    return b != nullptr ? b->getColorNormal() : NUX::CORE::color{};
}

void gToolboxTeeth::setToothColor(workSheet::CROWN_SET set, const NUX::CORE::color& c)
{
    for (int i = 0; i < crownsPerJaw; ++i)
        setToothColor(set, i, c);
}

void gToolboxTeeth::setToothColor(workSheet::CROWN_SET set, int index, const NUX::CORE::color& c)
{
    if (NUX::GUI::button* b = getTooth(set, index)) {
        b->setUseSchemaColor(false);
        b->setColorNormal(c);
        b->setTextColorNormal(NUX::CORE::readableTextOn(c));
    }
}

void gToolboxTeeth::setToothToolTip(workSheet::CROWN_SET set, const NUX::wstring& toolTip)
{
    for (int i = 0; i < crownsPerJaw; ++i)
        setToothToolTip(set, i, toolTip);
}

void gToolboxTeeth::setToothToolTip(workSheet::CROWN_SET set, int index, const NUX::wstring& toolTip)
{
    if (NUX::GUI::button* b = getTooth(set, index))
        b->setToolTip(toolTip);
}

void gToolboxTeeth::setLabel(workSheet::CROWN_SET set, int index, const NUX::wstring& text)
{
    if (NUX::GUI::button* b = getTooth(set, index))
        b->setCaption(text, true);
}

void gToolboxTeeth::onNew()
{
    if (container == nullptr)
        return;
    for (auto& jaw : teeth_)
        for (NUX::GUI::button* b : jaw) {
            b->setUseSchemaColor(true);
            b->setToolTip(NUX::wstring());
        }
    numberCrowns();
    lastGroup_ = 0;
    lastIndex_ = 0;
}

void gToolboxTeeth::setGuiLanguage(const NUX::wstring& title)
{
    if (title_ != nullptr)
        title_->setCaption(title, true);
}

bool gToolboxTeeth::locate(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (event == nullptr)
        return false;
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < crownsPerJaw; ++i)
            if (reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(teeth_[jaw][i])) == event->source) {
                lastGroup_ = static_cast<std::uint64_t>(jaw);
                lastIndex_ = static_cast<std::uint64_t>(i);
                return true;
            }
    return false;
}

void gToolboxTeeth::call(const stateDelegateMap& delegates) const
{
    const NUX::ulong32 state =
        app_ != nullptr && app_->stateManager != nullptr ? app_->stateManager->getCurrentStateToDword() : 0;
    const auto it = delegates.find(state);
    if (it != delegates.end() && it->second)
        it->second->invoke();
}

void gToolboxTeeth::onClick(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (locate(event))
        call(clickDelegates);
}

void gToolboxTeeth::onDblClick(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (locate(event))
        call(dblClickDelegates);
}
