// The distance panel of pages that measure models against each other (the
// arches in occlusion, a sculpted model against its antagonist): it holds the
// volume distance service, shows its colour legend in six bands, a show/hide
// command and a tool tip of the smallest distance.
#pragma once

#include "framework_types/applicationStateManagerInterface.h"

#include "engine_types/mesh/algo/volumeDistance.h"
#include "engine_types/scene/color.h"
#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace NUX::GUI {
class guiController;
class widget;
class widgetgroup;
class label;
class panel;
class item;
class checkbox;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;

namespace NUX::COMMON {

class gVolumeDistance {
public:
    static constexpr int bandCount = 6;

    gVolumeDistance() : gVolumeDistance(2, 1.0f) {}
    // `rows` model lists measured against each other; `range` in millimetres.
    gVolumeDistance(std::uint64_t rows, float range);
    gVolumeDistance(const gVolumeDistance&) = default;
    gVolumeDistance& operator=(const gVolumeDistance&) = default;
    virtual ~gVolumeDistance() = default;

    // Forgets the models and hides the tool tip.
    virtual void onNew();
    // The band limits again from the range.
    virtual void setGuiLanguage();
    // Loads gVolumeDistance.nui as "<name>_..." (ids gVolumeDistanceBox,
    // gWidgetgroupCmd, gShowHide, gCheckboxTooltip, gTooltip, gColor0..5,
    // gLabel0..5); `shownAtOnce` false starts with the legend hidden.
    virtual bool init(applicationInterface* app, NUX::GUI::guiController* gui, const std::string& name,
                      bool shownAtOnce);

    void addVisibleState(NUX::ulong32 state) { visibleStates.insert(state); }
    // Measures and colours every measured model whose mesh is `node`
    // (all measured models when null). False when none was measured.
    bool updateMesh(NUX::MESH::EDITING::editMeshNode* node);
    // Writes the smallest distance of `node`'s last measurement into the
    // tool tip and shows it when the tool-tip check box is ticked. False
    // when the node is not measured or the tool tip is off.
    bool updateTooltip(NUX::MESH::EDITING::editMeshNode* node);
    // Adds a line "<caption>: <distance> mm" (with "inside" for a negative
    // distance, "-" beyond `range`).
    void appendToTooltip(const NUX::wstring& caption, float distance, float range);
    // The show/hide command: toggles the legend.
    void onShowHide(const NUX::SYSTEM::INPUT::inputEvent* event);

    void hideGuiShowHide();
    void showTooltip(bool show);
    void setCheckboxTooltip(bool checked);
    // Band 0 to 5 (not checked: callers stay in range).
    NUX::CORE::color getPanelColor(int index) const;
    const NUX::wstring& getLabel(int index) const;
    const NUX::wstring& getTooltipText() const;

    NUX::SYSTEM::fieldBase<bool> shown{true};
    NUX::MESH::ALGO::MEASUREMENT::volumeDistance distance;
    std::set<NUX::ulong32> visibleStates;

private:
    NUX::GUI::label* tooltip_ = nullptr;
    std::array<NUX::GUI::panel*, bandCount> colors_{};
    std::array<NUX::GUI::label*, bandCount> labels_{};
    NUX::GUI::widget* box_ = nullptr;
    NUX::GUI::widget* legend_ = nullptr;
    NUX::GUI::widgetgroup* command_ = nullptr;
    NUX::GUI::item* showHide_ = nullptr;
    NUX::GUI::checkbox* tooltipCheck_ = nullptr;
};

} // namespace NUX::COMMON
