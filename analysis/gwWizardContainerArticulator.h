// The virtual articulator (state 40): both arch models of the case, either
// one moved as a rigid body with the manipulator or by six movement fields
// (rotations about and translations along the arch's own axes), the distance
// between the arches coloured while they move, a playback of the movement
// from the starting poses over 8 seconds, Reset of one arch, and Next (after
// a question) writing the two arch transforms into the case's original model
// set. The program tells it where the arch models are and how to store.
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/gwObjPosition.h"

#include "engine_types/mesh/globalManipulatorState.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/delegateStub.h"

#include <array>
#include <chrono>
#include <functional>
#include <limits>

namespace NUX::GUI {
class button;
class combobox;
class slider;
class widget;
}
class gwWizardContainerArticulator;

// The arch choice, the six movement fields and Reset. Loaded from
// gwArchToolbox.nui under "gwWizardContainerArticulator_gwArchToolbox_"
// (ids gArchToolbox, gArchCombobox, gArchWidgetgroup, gReset); the fields are
// "..._gToothMovement_<i>_".
class gwArchToolbox {
public:
    static constexpr int fieldCount = 6;
    virtual ~gwArchToolbox() = default;

    bool widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui, NUX::GUI::widget* parent,
                     gwWizardContainerArticulator& owner);
    void setGuiLanguage();
    // Every field back to 0, no arch chosen.
    void onNew();
    // The chosen arch: -1 none, 0 upper, 1 lower.
    int chosenArch() const;
    void chooseArch(int arch);
    // Enables the arch list, Reset and the fields from the state and the choice.
    void updateEnabled(bool free);

    applicationInterface* application = nullptr;
    NUX::GUI::widget* toolbox = nullptr;
    // Set while the fields are filled from the arch's pose.
    bool updating = false;
    std::array<gSetValue, fieldCount> fields;
    NUX::GUI::combobox* archCombobox = nullptr;
    NUX::GUI::widget* group = nullptr;
    NUX::GUI::button* reset = nullptr;
};

class gwWizardContainerArticulator : public gwWizardContainerObjPosition {
public:
    static constexpr NUX::ulong32 myStateNumber = 40;
    static constexpr int playbackMilliseconds = 8000;
    static constexpr int idle = std::numeric_limits<int>::max();

    gwWizardContainerArticulator(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerArticulator() override;

    void setGuiLanguage() override;
    // Advances a running playback by the frame's duration.
    void draw() override;
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent*) override {}
    // Asks; Yes stores both arch transforms. Back to the work page either way.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // ---- what a user does
    // Field `index` changed: the chosen arch moves by the difference from
    // the field's previous value.
    void onMovementChanged(int index);
    // The arch list chose `arch` (-1 none): the fields show its pose.
    void onArchChanged();
    void onReset(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onPlay(const NUX::SYSTEM::INPUT::inputEvent* event);
    void resetUpperArch();
    void resetLowerArch();
    // A playback step of `milliseconds`; true while the playback runs.
    bool advancePlayback(int milliseconds);
    bool isPlaying() const { return animationTime < playbackMilliseconds; }

    // The arch's model in the scene (null before show).
    positionData* archModel(unsigned int arch) const { return stones_[arch & 1u]; }
    NUX::MATH::matrix4<float> archMatrix(unsigned int arch) const;
    // Each arch drawn with the opacity of its transparency slider (255:
    // opaque); a translucent arch is drawn after the opaque one, so that the
    // other arch shows through it. Runs with every frame of the state.
    void applyTransparency();
    NUX::GUI::slider* getTransparencySlider(unsigned int arch) const { return transparency_[arch & 1u]; }
    // Escape: no arch in the manipulator any more.
    void onKeyEscape(const NUX::SYSTEM::INPUT::inputEvent* event);
    gwArchToolbox& getArchToolbox() { return archToolbox_; }

    // The playback's clock: milliseconds since the last frame (tests give their own).
    std::function<int()> frameMilliseconds;

    // ---- what the program provides
    // The arch's base model of the case's original model set (null when absent).
    virtual NUX::MESH::EDITING::editMeshNode* stoneMesh(unsigned int arch) = 0;
    // Multiplies the two transforms onto the original model set's arches.
    virtual void storeTransforms(const NUX::MATH::matrix4<float>& upper, const NUX::MATH::matrix4<float>& lower) = 0;
    // Both arches shown, the mouth closed.
    virtual void showBothArches() = 0;

    std::array<NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState, 2> animationEnd;
    int animationTime = idle;

protected:
    bool widgetsInit() override;
    void finishMovement() override;
    void updateSelection() override;

private:
    void onPlayClick(const NUX::SYSTEM::INPUT::inputEvent* event) { onPlay(event); }
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    void resetArch(unsigned int arch);
    void setPose(unsigned int arch, const NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState& pose);
    void updateDistances();
    void updateCommands();
    bool busy() const;
    void setBusy(bool on);
    // The case's arch meshes get their own opacity back.
    void restoreOpacity();

    gwArchToolbox archToolbox_;
    std::array<positionData*, 2> stones_{};
    // The arches' poses when the page was shown (the history's first step).
    std::array<NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState, 2> start_;
    NUX::GUI::button* play_ = nullptr;
    std::array<NUX::GUI::slider*, 2> transparency_{};
    // The opacity each arch mesh had before the page tinted it (-1: untouched).
    std::array<int, 2> ownAlpha_{-1, -1};
    NUX::SYSTEM::INPUT::inputEventDelegate keys_{this, NUX::SYSTEM::stubOf<&gwWizardContainerArticulator::onKeyEscape>};
    NUX::SYSTEM::engineBase<bool> stateRule_;
    bool loaded_ = false;
    std::chrono::steady_clock::time_point lastFrame_{};
};
