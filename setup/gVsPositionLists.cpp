/*
 * Fills two comboboxes with the setup positions of the upper and lower jaw and reports the choice
 * made in them. A user's selection and a call of selectItemAt both end in chosen(), which stores
 * the index and then calls onSelect. The filling_ flag keeps selection events raised by the code's
 * own changes from getting there. widgetsInit must come before setPositions, which otherwise finds
 * no lists to fill.
 */
#include "setup/gVsPositionLists.h"

#include "setup/virtualSetupModifier.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osText.h"

#include <cstdio>

bool gVsPositionLists::widgetsInit(NUX::GUI::guiController* gui, applicationInterface* app, NUX::GUI::widget* parent,
                                  const std::string& prefix)
{
    app_ = app;
    const std::string p = prefix + "_gVsPositionLists_";
    if (gui == nullptr || !gui->openFromResource("gVsPositionLists", "nui", parent, p, true))
        return false;
    panel_ = gui->getWidget(p + "gPositions");
    lists_ = {gui->getCombobox(p + "gPositionsUpper"), gui->getCombobox(p + "gPositionsLower")};
    if (panel_ == nullptr || lists_[0] == nullptr || lists_[1] == nullptr) {
        std::puts("gVsPositionLists::widgetsInit the descriptor lacks a widget");
        return false;
    }
    NUX::SYSTEM::INPUT::inputEventDelegate u(this, NUX::SYSTEM::stubOf<&gVsPositionLists::onUpperChanged>);
    lists_[0]->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, u);
    NUX::SYSTEM::INPUT::inputEventDelegate l(this, NUX::SYSTEM::stubOf<&gVsPositionLists::onLowerChanged>);
    lists_[1]->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, l);
    return true;
}

void gVsPositionLists::setGuiLanguage() {}

void gVsPositionLists::clear()
{
    // Emptying a list and selecting -1 may raise SELECTION_CHANGE; with filling_ set, the handlers
    // ignore it. onSelect is therefore not run by a clear, though both positions go back to 0.
    filling_ = true;
    for (NUX::GUI::combobox* c : lists_)
        if (c != nullptr) {
            c->clear();
            c->select(-1);
        }
    filling_ = false;
    selectedPosition[0] = 0;
    selectedPosition[1] = 0;
}

void gVsPositionLists::setPositions(virtualSetupModifier* upper, virtualSetupModifier* lower)
{
    // Nothing is selected after the refill, so a caller that wants a position shown follows up
    // with selectItemAt or selectLast.
    clear();
    filling_ = true;
    virtualSetupModifier* m[2] = {upper, lower};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (lists_[jaw] == nullptr || m[jaw] == nullptr)
            continue;
        const std::uint64_t count = m[jaw]->getPositionCount();
        for (std::uint64_t n = 0; n < count; ++n) {
            NUX::wstring caption = n == 0 ? (app_ != nullptr ? app_->getText(initialPositionText) : NUX::wstring())
                                          : m[jaw]->caption(n);
            // An entry without a caption gets its number instead, so position 3 is listed as "#3".
            if (caption.empty())
                caption = NUX::wstring(u"#") + NUX::OS::fromUtf8(std::to_string(n));
            lists_[jaw]->addItem(caption);
        }
    }
    filling_ = false;
}

bool gVsPositionLists::selectItemAt(std::uint32_t jaw, int index)
{
    NUX::GUI::combobox* c = list(jaw);
    if (c == nullptr || index < 0 || index >= c->getItemCount())
        return false;
    // The event of this select is ignored and chosen() is called directly, so the handler runs
    // once, even if the entry was already selected.
    filling_ = true;
    c->select(index);
    filling_ = false;
    chosen(jaw & 1u);
    return true;
}

bool gVsPositionLists::selectLast(std::uint32_t jaw)
{
    NUX::GUI::combobox* c = list(jaw);
    // An empty list gives index -1, which selectItemAt refuses with false.
    return c != nullptr && selectItemAt(jaw, c->getItemCount() - 1);
}

int gVsPositionLists::getSelectedIndex(std::uint32_t jaw) const
{
    NUX::GUI::combobox* c = list(jaw);
    return c != nullptr ? c->getSelected() : -1;
}

int gVsPositionLists::getItemCount(std::uint32_t jaw) const
{
    NUX::GUI::combobox* c = list(jaw);
    return c != nullptr ? c->getItemCount() : 0;
}

void gVsPositionLists::setEnabled(bool on)
{
    for (NUX::GUI::combobox* c : lists_)
        if (c != nullptr)
            c->setEnabled(on);
}

void gVsPositionLists::onUpperChanged(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (!filling_)
        chosen(0);
}

void gVsPositionLists::onLowerChanged(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (!filling_)
        chosen(1);
}

void gVsPositionLists::chosen(std::uint32_t jaw)
{
    const int index = getSelectedIndex(jaw);
    // With no entry selected, the last published position stays and no handler runs.
    if (index < 0)
        return;
    // The field is set before onSelect runs, so the handler already reads the new position there.
    selectedPosition[jaw] = std::uint64_t(index);
    if (onSelect)
        onSelect(jaw, std::uint64_t(index));
}
