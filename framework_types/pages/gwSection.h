// Sections: the outline of the models cut by a plane across the arch at a
// position along it, with the outline's width in millimetres; sections kept
// go into the section descriptor by key. gwSectionMain passes Next on to the
// page it names; gwWizardContainerSection is the section state (1091).
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "framework_types/sectionDescriptor.h"

#include "engine_types/math/plane3.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/scene/renderState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace NUX::COMMON {

// The cut of `mesh` by `plane`: one segment per face the plane crosses, as
// pairs of points in `outline` (empty when nothing is cut). Returns the
// extent of the cut along `across` (0 when nothing is cut).
float planeSection(const MESH::EDITING::editMeshNode& mesh, const MATH::plane3<float>& plane,
                   const MATH::point3<float>& across, MESH::EDITING::MODIFIER::polylineDescriptor& outline);

class gwSection : public gwDisplaySG {
public:
    gwSection(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name, ulong32 state);
    ~gwSection() override;

    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    // No section, the position in the middle.
    void onNew() override;
    // Loads gwSection.nui (ids gPanel, gInfo, gKeep, gKept) and the position
    // input; the page fills the width of its container's command column.
    bool widgetsInit() override;
    // Next keeps the shown section.
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void onLastMileRender() override;
    void onShowIndexChange(unsigned int index, workSheet::CROWN_SET set) override;

    // Cuts the current crown set's models at the position; false when the
    // plane misses them. The cut of every shown model is drawn in
    // `lineColour`, with the plane's outline around the models, over the
    // models (not hidden by them), so that a cut behind the front teeth shows.
    bool updateSection();
    // Keeps the shown section in the descriptor (next key); false when none.
    bool keepSection();
    float getSectionWidth() const { return width_; }
    gSetValue& getPositionInput() { return position_; }

    SYSTEM::fieldBase<CORE::color> lineColour{CORE::color(255, 80, 80, 255)};
    std::array<MESH::EDITING::MODIFIER::polylineDescriptor, 2> outlines;
    sectionDescriptor sections;
    MATH::plane3<float> plane{MATH::point3<float>(0.0f, 1.0f, 0.0f), 0.0f};

private:
    void onPosition();
    void onKeep(const SYSTEM::INPUT::inputEvent* event);
    void showInfo();
    gSetValue position_;
    // Unlit and not depth-tested: the cut and the plane's frame stay visible.
    RENDERING::RENDERSTATE::zbufferstate overlayDepth_{false, RENDERING::RENDERSTATE::CMP_ALWAYS, false, false};
    RENDERING::RENDERSTATE::lightingstate overlayLight_;
    MESH::EDITING::polylineNode line_;
    MESH::EDITING::polylineNode frame_;
    float width_ = 0.0f;
    GUI::label* info_ = nullptr;
    GUI::label* kept_ = nullptr;
    GUI::button* keep_ = nullptr;
};

// A page that only passes Next on to the page it names (the section page).
class gwSectionMain : public gwAppWindowInterface {
public:
    gwSectionMain(SYSTEM::winBase* parent, CAM::trackballNode* trackball);
    bool init() override;
    void setGuiLanguage() override;
    void resizeUpdate() override;
    void show() override;
    void onNew() override;
    // The next page's onNext with the same event (nothing while none is set).
    void onNext(const SYSTEM::INPUT::inputEvent* event) override
    {
        if (next != nullptr)
            next->onNext(event);
    }

    std::uint64_t reserved = 0;
    gwAppWindowInterface* next = nullptr;
    std::uint64_t shown = 0;
};

class gwWizardContainerSection : public gwWizardContainer {
public:
    gwWizardContainerSection(SYSTEM::winBase* parent, const std::string& name, CAM::trackballNode* trackball);
    ~gwWizardContainerSection() override;
    gwWizardContainerSection& operator=(const gwWizardContainerSection& other);
    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    gwSection* getPage() const { return page_.get(); }

protected:
    bool widgetsInit() override;

private:
    std::unique_ptr<gwSection> page_;
    std::uint64_t opened_ = 0;
};

} // namespace NUX::COMMON
