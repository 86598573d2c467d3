// The setup positions of both jaws as two lists in the teeth-position
// window: entry 0 the initial (segmented) position, entry n the n-th layer
// of the jaw's virtual setup, captioned with the layer's Caption. Choosing an
// entry publishes it in the jaw's selectedPosition field and runs the jaw's
// select handler. The window is to take the setup trees' `gVsPositionTree`
// (gVsTree.h) in place of these lists.
#pragma once

#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace NUX::GUI {
class combobox;
class guiController;
class widget;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;
class virtualSetupModifier;

class gVsPositionLists {
public:
    static constexpr int initialPositionText = 9627;

    gVsPositionLists() = default;
    gVsPositionLists(const gVsPositionLists&) = delete;
    gVsPositionLists& operator=(const gVsPositionLists&) = delete;
    virtual ~gVsPositionLists() = default;

    // Loads gVsPositionLists.nui into parent under "<prefix>_gVsPositionLists_";
    // false when a widget is missing.
    bool widgetsInit(NUX::GUI::guiController* gui, applicationInterface* app, NUX::GUI::widget* parent,
                     const std::string& prefix);
    void setGuiLanguage();
    // Both lists emptied, nothing selected.
    void clear();
    // Fills the lists from the modifiers (null: that jaw's list empty).
    void setPositions(virtualSetupModifier* upper, virtualSetupModifier* lower);
    // Selects entry index of the jaw's list and runs its handler; false when
    // there is no such entry.
    bool selectItemAt(std::uint32_t jaw, int index);
    bool selectLast(std::uint32_t jaw);
    int getSelectedIndex(std::uint32_t jaw) const;
    int getItemCount(std::uint32_t jaw) const;
    void setEnabled(bool on);
    NUX::GUI::combobox* list(std::uint32_t jaw) const { return lists_[jaw & 1u]; }
    NUX::GUI::widget* panel() const { return panel_; }

    // The position shown per jaw (0 the initial one); "LAYER_SELECTED_0" and
    // "LAYER_SELECTED_1" of the window's rules.
    std::array<NUX::SYSTEM::fieldBase<std::uint64_t>, 2> selectedPosition;
    std::function<void(std::uint32_t jaw, std::uint64_t position)> onSelect;

private:
    void onUpperChanged(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onLowerChanged(const NUX::SYSTEM::INPUT::inputEvent* event);
    void chosen(std::uint32_t jaw);

    applicationInterface* app_ = nullptr;
    NUX::GUI::widget* panel_ = nullptr;
    std::array<NUX::GUI::combobox*, 2> lists_{};
    bool filling_ = false;
};
