// The case information box gInfo, the help box gToolboxHelp, the animation
// player gAnimation and the stumps holder gStumpsHolder. Like gSetValue they
// hold pointers to the widgets their initialisation looked up and never own
// them; copying copies the pointers.
#pragma once

#include "framework_types/workSheet.h"

#include "engine_types/scene/color.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace NUX::GUI {
class guiController;
class widget;
class label;
class button;
class checkbox;
class slider;
class picturebox;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;

using panelDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>;
using stateDelegateMap = std::map<NUX::ulong32, panelDelegate>;

// The case's patient, doctor, case number and the current stage.
class gInfo {
public:
    gInfo() = default;
    gInfo(const gInfo&) = default;
    gInfo& operator=(const gInfo&) = default;
    virtual ~gInfo() = default;

    // Loads gInfo.nui as "gInfo_..." (ids gInfoBox, gPatient, gDoctor,
    // gCase, gStage) on the desktop.
    bool init(NUX::GUI::guiController* gui);
    // Patient, doctor and case from the work sheet (null: clear()).
    void setData(const workSheet* sheet);
    // "<stage>: <step> (<count>)", or without the count when it is 0.
    void updateStageCaption(const NUX::wstring& stage, const NUX::wstring& step, unsigned long count);
    void clear();
    void setGuiLanguage();
    NUX::GUI::widget* getBox() const { return box_; }

private:
    NUX::GUI::widget* box_ = nullptr;
    NUX::GUI::label* patient_ = nullptr;
    NUX::GUI::label* doctor_ = nullptr;
    NUX::GUI::label* case_ = nullptr;
    NUX::GUI::label* stage_ = nullptr;
};

// A page's help: a title, a description and two pictures (the key and a
// sample), shown in the states it was given.
class gToolboxHelp {
public:
    gToolboxHelp() = default;
    gToolboxHelp(const gToolboxHelp&) = default;
    gToolboxHelp& operator=(const gToolboxHelp&) = default;
    virtual ~gToolboxHelp() = default;

    // Loads gToolboxHelp.nui as "gToolboxHelp_..." (ids gHelpBox, gTitle,
    // gDescription, gPicKey, gPicSample).
    bool widgetInit(NUX::GUI::guiController* gui, applicationInterface* app);
    void addVisibleState(NUX::ulong32 state) { visibleStates.insert(state); }
    void removeVisibleState(NUX::ulong32 state) { visibleStates.erase(state); }
    // Shows the box exactly while `state` is one of its states.
    void followState(NUX::ulong32 state);
    void showDescription(bool show);
    void showPicKey(bool show);
    void showPicSample(bool show);
    void onNew();
    // The box's width in pixels (0 keeps it), its title and description,
    // and whether the pictures are shown.
    void setGuiLanguage(float width, const NUX::wstring& title, const NUX::wstring& description, bool pictures);

    std::set<NUX::ulong32> visibleStates;

private:
    NUX::GUI::widget* box_ = nullptr;
    NUX::GUI::label* title_ = nullptr;
    NUX::GUI::label* description_ = nullptr;
    NUX::GUI::picturebox* picKey_ = nullptr;
    NUX::GUI::picturebox* picSample_ = nullptr;
};

// Plays an animation parameter t from 0 to 1, one step per rendered frame,
// as often as the loop play says (0: endlessly). Start and stop call the
// delegate registered for the application's current state.
class gAnimation {
public:
    gAnimation() = default;
    gAnimation(const gAnimation&) = default;
    gAnimation& operator=(const gAnimation&) = default;
    virtual ~gAnimation() = default;

    // Loads gAnimation.nui as "<name>_..." (ids gAnimationContainer, gPlay,
    // gStop, gLoop, gSlider).
    bool widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface* app);
    bool isStarted() const { return started.cV(); }
    bool isStopped() const { return !started.cV(); }
    void addStartDelegate(NUX::ulong32 state, const panelDelegate& d) { startDelegates[state] = d; }
    void addStopDelegate(NUX::ulong32 state, const panelDelegate& d) { stopDelegates[state] = d; }
    void start();
    void stop();
    // Ends the animation at the end of the current pass.
    void stopLoop();
    void onNew();
    // One frame: advances t, ends a pass at 1 and starts the next or stops.
    void render();
    void setGuiLanguage();

    float getT() const { return t_; }
    void setT(float t) { t_ = t; }
    std::uint64_t getLoopCount() const { return loopCount_; }
    void setLoopCount(std::uint64_t n) { loopCount_ = n; }
    NUX::ulong32 getLoopPlay() const { return loopPlay_; }
    void setLoopPlay(NUX::ulong32 n) { loopPlay_ = n; }

    void onPlay(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onStop(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSlide(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::SYSTEM::fieldBase<bool> started{false};
    NUX::SYSTEM::fieldBase<bool> enabled{true};
    NUX::GUI::widget* container = nullptr;
    // Change of t per frame.
    float step = 0.02f;
    stateDelegateMap startDelegates;
    stateDelegateMap stopDelegates;

private:
    void call(const stateDelegateMap& delegates) const;
    void showT();
    applicationInterface* app_ = nullptr;
    NUX::GUI::button* play_ = nullptr;
    NUX::GUI::button* stop_ = nullptr;
    NUX::GUI::checkbox* loop_ = nullptr;
    NUX::GUI::slider* slider_ = nullptr;
    NUX::ulong32 loopPlay_ = 1;
    std::uint64_t loopCount_ = 0;
    float t_ = 0.0f;
    bool stopAtEnd_ = false;
};

// A picture of the stumps with sixteen labels on it; a click on a label
// remembers its index and calls the delegate of the current state.
class gStumpsHolder {
public:
    static constexpr int labelCount = 16;

    gStumpsHolder() = default;
    gStumpsHolder(const gStumpsHolder&) = default;
    gStumpsHolder& operator=(const gStumpsHolder&) = default;
    virtual ~gStumpsHolder() = default;

    // Loads gStumpsHolder.nui as "gStumpsHolder_..." (ids gStumpsBox,
    // gPicHolder, gLabel0..15).
    bool widgetInit(NUX::GUI::guiController* gui, applicationInterface* app);
    void addVisibleState(NUX::ulong32 state) { visibleStates.insert(state); }
    void addOnClickDelegate(NUX::ulong32 state, const panelDelegate& d) { clickDelegates[state] = d; }
    // The holder is shown while `w` is.
    void connect(NUX::GUI::widget* w);
    void setLabelColor(const NUX::CORE::color& c);
    void setLabelColor(int index, const NUX::CORE::color& c);
    // Label `index` shows text number `textNumber` of the language table.
    void setText(int textNumber, int index);
    void onNew();
    NUX::GUI::picturebox* getPicHolder() const { return picHolder_; }
    // Index of the last clicked label (-1: none yet).
    int getLastClicked() const { return lastClicked_; }
    NUX::GUI::label* getLabelWidget(int index) const;

    void onLabelClick(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::SYSTEM::fieldBase<bool> shown{true};
    std::set<NUX::ulong32> visibleStates;
    stateDelegateMap clickDelegates;

private:
    applicationInterface* app_ = nullptr;
    NUX::GUI::widget* box_ = nullptr;
    NUX::GUI::picturebox* picHolder_ = nullptr;
    std::array<NUX::GUI::label*, labelCount> labels_{};
    int lastClicked_ = -1;
};
