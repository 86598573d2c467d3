// The plane tool: a square plane through a point of the models' box, its
// size as a scale of the box, two inclinations (about x, then y, degrees)
// and its centre (x, y, z, within the box). The plane is an edit-mesh node
// the page's scene draws, or that render() draws with the ideal-arch models
// of the folders its states were given.
#pragma once

#include "framework_types/gui/gSetValue.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace NUX::RENDERING {
class renderingContext;
}

class gToolboxPlane {
public:
    gToolboxPlane() = default;
    gToolboxPlane(const gToolboxPlane&) = default;
    gToolboxPlane& operator=(const gToolboxPlane&) = default;
    virtual ~gToolboxPlane() = default;

    // Loads gToolboxPlane.nui as "gToolboxPlane_..." (ids gPlaneBox, gTitle,
    // gWidgetgroupValues) and the inputs "gToolboxPlane_scale",
    // "gToolboxPlane_angle0..1", "gToolboxPlane_pos0..2".
    bool widgetInit(NUX::GUI::guiController* gui, applicationInterface* app);
    // The plane is shown in `state`, in the views named `view`.
    void addVisibleState(NUX::ulong32 state, const std::string& view);
    // The tool is shown in `state` with the ideal-arch models (*.nxm) of
    // `folder`, a folder beside the executable ("\\idealarch\\" or
    // "idealarch"); views[state] lists their paths. A missing folder or an
    // unreadable file only leaves that arch out.
    void addVisibleState(NUX::ulong32 state, NUX::GUI::guiController* gui, NUX::RENDERING::renderingContext* context,
                         const std::string& folder);
    // Shows the tool exactly while `state` is one of its states.
    void followState(NUX::ulong32 state);
    // The models' box and the plane's centre (clamped into the box); the
    // inclinations and the scale keep their values.
    void set(const NUX::MATH::axisAlignedBox3<float>& box, const NUX::MATH::point3<float>& centre);
    void onNew();
    void setGuiLanguage(const NUX::wstring& title);
    // Draws the plane and the ideal arches under `matrix`, once set() gave
    // the tool a box.
    void render(NUX::RENDERING::renderingContext* context, const NUX::MATH::matrix4<float>& matrix);
    const std::vector<NUX::MESH::EDITING::editMeshNode>& getArches() const { return arches_; }
    bool hasBox() const { return hasBox_; }
    NUX::GUI::widget* getContainer() const { return container_; }

    NUX::MATH::point3<float> getCentre() const;
    // Unit normal: +z turned by the two inclinations.
    NUX::MATH::point3<float> getNormal() const;
    NUX::MESH::EDITING::editMeshNode& getPlaneNode() { return plane_; }
    // Rebuilds the plane's mesh from the inputs.
    void onChange();

    gSetValue scale;
    gSetValue angles[2];
    gSetValue position[3];
    std::set<NUX::ulong32> visibleStates;
    std::map<NUX::ulong32, std::list<std::string>> views;

private:
    NUX::MESH::EDITING::editMeshNode plane_;
    std::vector<NUX::MESH::EDITING::editMeshNode> arches_;
    NUX::MATH::axisAlignedBox3<float> box_;
    bool hasBox_ = false;
    NUX::GUI::widget* container_ = nullptr;
    NUX::GUI::label* title_ = nullptr;
};
