// The display-scene page: a wizard page that shows the case's meshes through
// its own display scene (displaySG) in the main 3D view, drawn only while the
// page is on screen. The section, cut-and-close and comparison pages derive
// from it. It also holds the helpers the framework's pages share: texts in
// millimetres and the look-up of a panel widget loaded under the page.
#pragma once

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/workSheet.h"

#include "engine_types/scene/node.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NUX::COMMON {

// "12.34 mm": a length as the pages show it.
wstring millimetreText(float value);

// Moves `child` (a panel loaded on its own, such as a tool panel) under
// `parent`; false when either is null.
bool adoptWidget(GUI::widget* parent, GUI::widget* child);

// A scene node that draws its children only while `page` and every widget
// above it are shown, so that the scenes of pages of other states stay
// hidden in the shared 3D view.
class pageSceneGate : public SG::node {
public:
    explicit pageSceneGate(const GUI::widget* page = nullptr) : page_(page) {}
    // For a page that is never shown as a widget: drawn while `shown` holds.
    explicit pageSceneGate(std::function<bool()> shown) : page_(nullptr), shown_(std::move(shown)) {}
    void render(RENDERING::renderingContext* context) override;
    bool isPageShown() const;

private:
    const GUI::widget* page_;
    std::function<bool()> shown_;
};

class gwDisplaySG : public gwAppWindowInterface {
public:
    // `name` prefixes the page's widget ids ("<name>_"); `state` is the
    // workflow state the page belongs to.
    gwDisplaySG(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name, ulong32 state);
    // The display scene owns models: a page is not copied.
    gwDisplaySG(const gwDisplaySG&) = delete;
    gwDisplaySG& operator=(const gwDisplaySG&) = delete;
    ~gwDisplaySG() override;

    // Empties the scene and shows the upper crown set again.
    void onNew() override;
    // Hangs the scene under the page's 3D view (behind the page gate).
    bool widgetsInit() override;
    // Called when the shown model (index) of a crown set changes; nothing here.
    virtual void onShowIndexChange(unsigned int index, workSheet::CROWN_SET set);

    workSheet::CROWN_SET getCrownSet() const { return static_cast<workSheet::CROWN_SET>(crownSet.cV()); }
    SYSTEM::fieldBase<ulong32>* getCrownSetField() { return &crownSet; }
    ulong32 getMyState() const { return myState; }
    const std::string& getName() const { return name; }
    // The models of the scene's MESH_MODEL list of the current crown set.
    std::vector<MESH::EDITING::editMeshNode*> currentModels() const;
    // True while the page is on screen (the page and its ancestors shown).
    bool isShownOnScreen() const { return gate_.isPageShown(); }

    // The container that holds the page (set by the container).
    gwWizardContainer* container = nullptr;
    displaySG scene;
    std::array<std::vector<std::uint64_t>, 2> items;
    SYSTEM::fieldBase<ulong32> crownSet{workSheet::UPPER_CROWN};
    std::string name;
    ulong32 myState = 0;
    std::array<SYSTEM::fieldBase<unsigned int>, 2> showIndex{};

protected:
    std::string prefix() const { return name + "_"; }

private:
    pageSceneGate gate_;
};

} // namespace NUX::COMMON
