/*
 * Puts a page's own mesh scene into the shared 3D view and lets it draw only while the page is on
 * screen. Setup hangs the scene's root under a gate node and the gate under the view's root, so
 * each draw passes the gate's visibility test first. Tear-down unlinks both nodes again. Two small
 * helpers format lengths and re-parent panels.
 */
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"

#include <cstdio>

namespace NUX::COMMON {

wstring millimetreText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f mm", static_cast<double>(value));
    return GUI::widen(text);
}

bool adoptWidget(GUI::widget* parent, GUI::widget* child)
{
    return parent != nullptr && child != nullptr && child->connect(parent, true);
}

bool pageSceneGate::isPageShown() const
{
    // A callback, when given, decides alone and the widget chain is not looked at.
    if (shown_)
        return shown_();
    if (page_ == nullptr)
        return false;
    // One hidden ancestor is enough: a visible page inside a hidden container counts as not shown.
    for (const GUI::widget* w = page_; w != nullptr; w = w->getParent())
        if (!w->isVisible())
            return false;
    return true;
}

void pageSceneGate::render(RENDERING::renderingContext* context)
{
    if (isPageShown())
        SG::node::render(context);
}

gwDisplaySG::gwDisplaySG(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name_,
                         ulong32 state)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL), scene(static_cast<displaySG::APPLICATION_STATE>(state)),
      name(name_), myState(state), gate_(static_cast<GUI::widget*>(this))
{
    GUI::window::setName(GUI::widen(name));
    scene.setMyState({static_cast<displaySG::APPLICATION_STATE>(state)});
}

gwDisplaySG::~gwDisplaySG()
{
    scene.clear();
    // The nodes are members of the page, so they must leave the view's graph before they are
    // destroyed.
    scene.root().disconnect();
    gate_.disconnect();
}

bool gwDisplaySG::widgetsInit()
{
    if (getSceneView() == nullptr) {
        std::printf("gwDisplaySG::widgetsInit %s: the page has no 3D view\n", name.c_str());
    } else if (scene.init(this, 0)) {
        // Between the view and the scene: drawn only while the page is shown.
        scene.root().disconnect();
        gate_.disconnect();
        scene.root().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
    }
    return gwAppWindowInterface::widgetsInit();
}

void gwDisplaySG::onNew()
{
    scene.clear();
    for (auto& v : items)
        v.clear();
    crownSet = workSheet::UPPER_CROWN;
    for (auto& index : showIndex)
        index = 0u;
}

void gwDisplaySG::onShowIndexChange(unsigned int, workSheet::CROWN_SET) {}

std::vector<MESH::EDITING::editMeshNode*> gwDisplaySG::currentModels() const
{
    return scene.getMesh(displaySG::MESH_MODEL, getCrownSet());
}

} // namespace NUX::COMMON
