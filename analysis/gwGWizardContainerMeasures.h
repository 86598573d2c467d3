// The global measures of a case: the framework's measures editor over the
// arches of the current model set. Entering its state loads the set's stored
// measures and the arches the user shows (upper, lower or both; followed
// while the page is open); Next stores the edited measures into the model
// set current at that moment and returns to the work page; Cancel (asked)
// discards them. Every entry reloads, so unsaved edits never survive.
#pragma once

#include "framework_types/pages/gwMeasures.h"

#include "engine_types/system/engineBase.h"

class gwGWizardContainerMeasures : public gwWizardContainerMeasures {
public:
    static constexpr NUX::ulong32 myStateNumber = 1093;

    gwGWizardContainerMeasures(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwGWizardContainerMeasures() override;

    void show() override;
    void onNew() override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    bool update() override;

    // The stored measures of the current model set; null when there is none.
    virtual measuresDescription* storedMeasures() = 0;
    // The arch meshes of the current model set (0 upper, 1 lower); null when absent.
    virtual NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) = 0;

    // The arches drawn now: 0 upper, 1 lower, 2 both.
    NUX::ulong32 drawnArches() const { return drawn_; }

protected:
    bool widgetsInit() override;

private:
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    void loadArches();
    NUX::SYSTEM::engineBase<bool> stateRule_;
    bool loaded_ = false;
    NUX::ulong32 drawn_ = 2;
};
