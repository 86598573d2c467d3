// The teeth chart: sixteen crowns per jaw, each a button with its number,
// colour and tool tip. A click or double click remembers the crown and calls
// the delegate registered for the application's current state.
#pragma once

#include "framework_types/gui/toolboxPanels.h"
#include "framework_types/workSheet.h"

#include <array>
#include <cstdint>

class gToolboxTeeth {
public:
    static constexpr int crownsPerJaw = 16;

    gToolboxTeeth() = default;
    gToolboxTeeth(const gToolboxTeeth&) = default;
    gToolboxTeeth& operator=(const gToolboxTeeth&) = default;
    virtual ~gToolboxTeeth() = default;

    // Loads gToolboxTeeth.nui as "<name>_..." (ids gTeethContainer, gTitle,
    // gUpper0..15, gLower0..15); the crowns are numbered with the work
    // sheet's numbering (FDI without one).
    bool widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface* app,
                    workSheet* sheet);
    void addVisibleState(NUX::ulong32 state) { visibleStates.insert(state); }
    void removeVisibleState(NUX::ulong32 state) { visibleStates.erase(state); }
    // Shows the chart exactly while `state` is one of its states.
    void followState(NUX::ulong32 state);
    void addOnClickDelegate(NUX::ulong32 state, const panelDelegate& d) { clickDelegates[state] = d; }
    void addOnDblClickDelegate(NUX::ulong32 state, const panelDelegate& d) { dblClickDelegates[state] = d; }

    // Index 0 to 15 within the jaw; other indices are ignored (a default
    // colour and an empty text are returned).
    NUX::CORE::color getToothColor(workSheet::CROWN_SET set, int index) const;
    void setToothColor(workSheet::CROWN_SET set, const NUX::CORE::color& c);
    void setToothColor(workSheet::CROWN_SET set, int index, const NUX::CORE::color& c);
    void setToothToolTip(workSheet::CROWN_SET set, const NUX::wstring& toolTip);
    void setToothToolTip(workSheet::CROWN_SET set, int index, const NUX::wstring& toolTip);
    void setLabel(workSheet::CROWN_SET set, int index, const NUX::wstring& text);
    // Skin colours, no tool tips, the numbers again, nothing clicked.
    void onNew();
    void setGuiLanguage(const NUX::wstring& title);

    std::uint64_t getLastOnClickGroup() const { return lastGroup_; }
    std::uint64_t getLastOnClickIndex() const { return lastIndex_; }
    NUX::GUI::button* getTooth(workSheet::CROWN_SET set, int index) const;
    // For a narrow panel: each jaw in two rows of eight crowns (the
    // patient's right half, then the left), every crown of the given size,
    // so that two-digit numbers keep their cells. The chart's other users
    // keep the one row per jaw of its descriptor. False when the rows
    // cannot be built.
    bool arrangeInHalves(float crownWidth, float crownHeight);

    void onClick(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDblClick(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::SYSTEM::fieldBase<bool> enabled{true};
    NUX::GUI::widget* container = nullptr;
    std::set<NUX::ulong32> visibleStates;
    stateDelegateMap clickDelegates;
    stateDelegateMap dblClickDelegates;

private:
    // The crown the event came from; false when it is none of the chart's.
    bool locate(const NUX::SYSTEM::INPUT::inputEvent* event);
    void call(const stateDelegateMap& delegates) const;
    void numberCrowns();
    applicationInterface* app_ = nullptr;
    workSheet* sheet_ = nullptr;
    NUX::GUI::guiController* gui_ = nullptr;
    std::string prefix_;
    NUX::GUI::label* title_ = nullptr;
    std::array<std::array<NUX::GUI::button*, crownsPerJaw>, 2> teeth_{};
    std::uint64_t lastGroup_ = 0;
    std::uint64_t lastIndex_ = 0;
};
