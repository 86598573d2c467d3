// The 3D comparison: a compared model coloured by its signed distance to a
// reference model (red inside, yellow to green up to the range, white
// beyond), with the distance legend and the largest and mean distance in
// millimetres. Its container follows the comparison load page of the program.
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/gVolumeDistance.h"
#include "framework_types/pages/pointerReadout.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/scene/renderState.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace NUX::COMMON {

class gw3DComparison : public gwDisplaySG {
public:
    gw3DComparison(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name, ulong32 state);
    ~gw3DComparison() override;

    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    // Forgets both models and their distances.
    void onNew() override;
    // Loads gw3DComparison.nui (ids gPanel, gInfo) with the range input and the legend.
    bool widgetsInit() override;
    void onLastMileRender() override;

    // Compares `test` with `reference` (both copied; null: nothing). False
    // when either is null or has no face.
    bool addReferenceTest(MESH::EDITING::editMeshNode* reference, MESH::EDITING::editMeshNode* test);
    // Measures again (after the range changed).
    bool updateComparison();

    // The results of the last comparison, in millimetres.
    struct statistics {
        float smallest = 0.0f;  // most negative (deepest inside the reference)
        float largest = 0.0f;   // largest distance outside
        float meanAbsolute = 0.0f;
        std::uint64_t vertices = 0;
    };
    const statistics& getStatistics() const { return stats_; }
    gVolumeDistance& getLegend() { return legend_; }
    // The smallest distance of the compared model and the distance where the
    // pointer meets it into the legend's tool tip; every pointer move over
    // the 3D view runs it. The distance at the pointer (NaN: none).
    float distanceAt(float x, float y);
    float pointerDistance() const { return pointerDistance_; }
    gSetValue& getRangeInput() { return range_; }

    MESH::EDITING::editMeshNode reference;
    MESH::EDITING::editMeshNode test;
    std::uint16_t comparisons = 0;

private:
    void onRangeChange();
    void showInfo();
    gVolumeDistance legend_{2, 1.0f};
    gSetValue range_;
    statistics stats_;
    bool loaded_ = false;
    GUI::label* info_ = nullptr;
    pointerReadout::pointerMoves pointer_;
    float pointerDistance_ = std::numeric_limits<float>::quiet_NaN();
};

// The 3D comparison container: it creates its page in widgetsInit. Back,
// Next and Cancel act as the base container's.
class gwWizardContainer3DComparison : public gwWizardContainer {
public:
    gwWizardContainer3DComparison(SYSTEM::winBase* parent, const std::string& name, CAM::trackballNode* trackball);
    ~gwWizardContainer3DComparison() override;
    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const SYSTEM::INPUT::inputEvent* event) override;
    gw3DComparison* getPage() const { return page_.get(); }

protected:
    bool widgetsInit() override;

private:
    std::unique_ptr<gw3DComparison> page_;
    std::uint64_t shown_ = 0;
};

} // namespace NUX::COMMON
