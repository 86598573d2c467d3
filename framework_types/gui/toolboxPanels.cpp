/*
 * Runs four panels: a case information box, a help box shown by state, an animation player and a
 * picture with clickable labels. Each one first opens its resource and looks up its widgets; if
 * one is missing, the initialisation returns false. The player and the label picture find their
 * delegates by the application's state at the moment of the event, so one button can act
 * differently from state to state. The animation moves only when render() is called while it is
 * started; the slider and the buttons change the same position and counters that render() uses.
 */
#include "framework_types/gui/toolboxPanels.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationStateManagerInterface.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
// Yields 0 without an application or state manager, so a delegate registered under state 0 is the
// one found then.
NUX::ulong32 currentState(applicationInterface* app)
{
    if (app == nullptr || app->stateManager == nullptr)
        return 0;
    return app->stateManager->getCurrentStateToDword();
}

// Puts a space only between two non-empty parts. The result is empty only if both are, which
// setData takes as the sign to fall back to the single name field.
NUX::wstring joined(const NUX::wstring& a, const NUX::wstring& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + u" " + b;
}
} // namespace

// ---- gInfo

bool gInfo::init(NUX::GUI::guiController* gui)
{
    if (gui == nullptr || !gui->openFromResource("gInfo", "nui", nullptr, "gInfo_", true))
        return false;
    box_ = gui->getWidget("gInfo_gInfoBox");
    patient_ = gui->getLabel("gInfo_gPatient");
    doctor_ = gui->getLabel("gInfo_gDoctor");
    case_ = gui->getLabel("gInfo_gCase");
    stage_ = gui->getLabel("gInfo_gStage");
    if (box_ == nullptr || patient_ == nullptr || doctor_ == nullptr || case_ == nullptr || stage_ == nullptr) {
        std::printf("gInfo::init: the descriptor lacks a widget\n");
        gui->removeWidget(box_);
        // Reset because the widget was just removed; getBox() then returns null and setGuiLanguage
        // does nothing.
        box_ = nullptr;
        return false;
    }
    clear();
    return true;
}

// The stage caption is left alone when a sheet is given; a null sheet resets it along with the
// others.
void gInfo::setData(const workSheet* sheet)
{
    if (sheet == nullptr) {
        clear();
        return;
    }
    if (patient_ == nullptr)
        return;
    NUX::wstring patient = joined(sheet->getPatientFirstName(), sheet->getPatientSecondName());
    if (patient.empty())
        patient = sheet->getPatientName();
    NUX::wstring doctor = joined(sheet->getDoctorFirstName(), sheet->getDoctorSecondName());
    if (doctor.empty())
        doctor = sheet->getDoctorName();
    patient_->setCaption(patient.empty() ? NUX::wstring(u"-") : patient, true);
    doctor_->setCaption(doctor.empty() ? NUX::wstring(u"-") : doctor, true);
    case_->setCaption(sheet->getCID().empty() ? NUX::wstring(u"-") : sheet->getCID(), true);
}

void gInfo::updateStageCaption(const NUX::wstring& stage, const NUX::wstring& step, unsigned long count)
{
    if (stage_ == nullptr)
        return;
    // Stage "A", step "B" and count 3 give "A: B (3)". Without a stage the colon is dropped,
    // giving "B (3)", and with nothing to show the caption is "-".
    NUX::wstring text = stage;
    if (!step.empty())
        text += (text.empty() ? u"" : u": ") + step;
    if (count > 0) {
        const std::string n = std::to_string(count);
        // The digits are plain ASCII, so each char can be widened to one character of the wide
        // string.
        text += u" (" + NUX::wstring(n.begin(), n.end()) + u")";
    }
    stage_->setCaption(text.empty() ? NUX::wstring(u"-") : text, true);
}

void gInfo::clear()
{
    // Labels not yet looked up are skipped, so this may run before init.
    for (NUX::GUI::label* l : {patient_, doctor_, case_, stage_})
        if (l != nullptr)
            l->setCaption(NUX::wstring(u"-"), true);
}

void gInfo::setGuiLanguage()
{
    if (box_ != nullptr)
        box_->applyLanguage();
}

// ---- gToolboxHelp

bool gToolboxHelp::widgetInit(NUX::GUI::guiController* gui, applicationInterface*)
{
    if (gui == nullptr || !gui->openFromResource("gToolboxHelp", "nui", nullptr, "gToolboxHelp_", true))
        return false;
    box_ = gui->getWidget("gToolboxHelp_gHelpBox");
    title_ = gui->getLabel("gToolboxHelp_gTitle");
    description_ = gui->getLabel("gToolboxHelp_gDescription");
    picKey_ = gui->getPicturebox("gToolboxHelp_gPicKey");
    picSample_ = gui->getPicturebox("gToolboxHelp_gPicSample");
    if (box_ == nullptr || title_ == nullptr || description_ == nullptr || picKey_ == nullptr ||
        picSample_ == nullptr) {
        std::printf("gToolboxHelp::widgetInit: the descriptor lacks a widget\n");
        gui->removeWidget(box_);
        box_ = nullptr;
        return false;
    }
    return true;
}

// Has to be called at each change of state, since addVisibleState and removeVisibleState only edit
// the set. With an empty set the box is hidden in every state.
void gToolboxHelp::followState(NUX::ulong32 state)
{
    if (box_ != nullptr)
        box_->visible = visibleStates.count(state) != 0;
}

void gToolboxHelp::showDescription(bool show)
{
    if (description_ != nullptr)
        description_->visible = show;
}

void gToolboxHelp::showPicKey(bool show)
{
    if (picKey_ != nullptr)
        picKey_->visible = show;
}

void gToolboxHelp::showPicSample(bool show)
{
    if (picSample_ != nullptr)
        picSample_->visible = show;
}

// Also brings back pictures that setGuiLanguage had hidden; they stay visible until it or a show
// method is called again.
void gToolboxHelp::onNew()
{
    showDescription(true);
    showPicKey(true);
    showPicSample(true);
}

void gToolboxHelp::setGuiLanguage(float width, const NUX::wstring& title, const NUX::wstring& description,
                                  bool pictures)
{
    if (box_ == nullptr)
        return;
    // Only the width changes; the current height is passed through.
    if (width > 0.0f)
        box_->setSize(width, box_->getHeight());
    title_->setCaption(title, true);
    description_->setCaption(description, true);
    showPicKey(pictures);
    showPicSample(pictures);
}

// ---- gAnimation

bool gAnimation::widgetInit(const std::string& name, NUX::GUI::guiController* gui, applicationInterface* app)
{
    if (gui == nullptr || !gui->openFromResource("gAnimation", "nui", nullptr, name + "_", true))
        return false;
    const std::string p = name + "_";
    NUX::GUI::widget* box = gui->getWidget(p + "gAnimationContainer");
    play_ = gui->getButton(p + "gPlay");
    stop_ = gui->getButton(p + "gStop");
    loop_ = gui->getCheckbox(p + "gLoop");
    slider_ = gui->getSlider(p + "gSlider");
    if (box == nullptr || play_ == nullptr || stop_ == nullptr || loop_ == nullptr || slider_ == nullptr) {
        std::printf("gAnimation::widgetInit %s: the descriptor lacks a widget\n", name.c_str());
        gui->removeWidget(box);
        return false;
    }
    app_ = app;
    container = box;
    container->enabled.connect(&enabled, true);
    // The slider has the same range as t, so values pass between them without scaling.
    slider_->valueMin = 0.0f;
    slider_->valueMax = 1.0f;
    // The three delegates are bound to this object, so the buttons and the slider drive this
    // player and not a copy of it.
    NUX::SYSTEM::INPUT::inputEventDelegate play(this, NUX::SYSTEM::stubOf<&gAnimation::onPlay>);
    play_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, play);
    NUX::SYSTEM::INPUT::inputEventDelegate stop(this, NUX::SYSTEM::stubOf<&gAnimation::onStop>);
    stop_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, stop);
    NUX::SYSTEM::INPUT::inputEventDelegate slide(this, NUX::SYSTEM::stubOf<&gAnimation::onSlide>);
    slider_->registerInputEventCallBack(NUX::SYSTEM::INPUT::VALUE_CHANGE, slide);
    // Comes last because it moves the slider, which must have been found and given its range. If
    // the animation is not running, no stop delegate is called.
    onNew();
    return true;
}

// The state is read at the time of the call: an animation started in state 3 and stopped in state
// 5 uses the start delegate of 3 and the stop delegate of 5. A missing entry or empty pointer is
// passed over.
void gAnimation::call(const stateDelegateMap& delegates) const
{
    const auto it = delegates.find(currentState(app_));
    if (it != delegates.end() && it->second)
        it->second->invoke();
}

void gAnimation::showT()
{
    if (slider_ != nullptr)
        slider_->setValue(t_);
}

void gAnimation::start()
{
    if (started.cV())
        return;
    // Only a finished animation is rewound. A position left by stop() or chosen on the slider is
    // kept, so playing goes on from there.
    if (t_ >= 1.0f)
        t_ = 0.0f;
    loopCount_ = 0;
    stopAtEnd_ = false;
    if (loop_ != nullptr && !loop_->isChecked() && loopPlay_ == 0)
        loopPlay_ = 1; // "loop" unticked: one pass
    // Set before the delegate runs, so that isStarted() is already true inside it and a nested
    // start() returns at once.
    started = true;
    if (play_ != nullptr)
        play_->enabled = false;
    call(startDelegates);
}

void gAnimation::stop()
{
    if (!started.cV())
        return;
    // Cleared before the delegate runs; a delegate that calls stop() again therefore does not
    // recurse. t_ is left where it is.
    started = false;
    if (play_ != nullptr)
        play_->enabled = true;
    call(stopDelegates);
}

// Only leaves a mark for render() to read at the end of the pass. start() clears it, so it has no
// effect when set beforehand.
void gAnimation::stopLoop() { stopAtEnd_ = true; }

void gAnimation::onNew()
{
    // Stops first, so a running animation still calls its stop delegate before the position and
    // counters are reset.
    stop();
    t_ = 0.0f;
    loopCount_ = 0;
    stopAtEnd_ = false;
    showT();
}

void gAnimation::render()
{
    if (!started.cV())
        return;
    // Capped so that an overshoot such as 0.99 + 0.02 ends exactly at 1. With the default step a
    // pass from 0 takes about 50 frames; the step must be positive for a pass to end.
    t_ = std::min(1.0f, t_ + step);
    if (t_ >= 1.0f) {
        ++loopCount_;
        // With loopPlay_ 3 the counts 1 and 2 start another pass and 3 stops; 0 goes on without
        // limit. stopAtEnd_ overrides both.
        const bool more = !stopAtEnd_ && (loopPlay_ == 0 || loopCount_ < loopPlay_);
        if (more)
            t_ = 0.0f;
        else
            stop();
    }
    showT();
}

void gAnimation::setGuiLanguage()
{
    if (container != nullptr)
        container->applyLanguage();
}

void gAnimation::onPlay(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The check box decides here, replacing a count given through setLoopPlay. To play, say, three
    // passes, call start() directly.
    if (loop_ != nullptr)
        loopPlay_ = loop_->isChecked() ? 0 : 1;
    start();
}

void gAnimation::onStop(const NUX::SYSTEM::INPUT::inputEvent*) { stop(); }

// Moves the position whether or not the animation is running; the count of passes is unchanged.
void gAnimation::onSlide(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (slider_ != nullptr)
        t_ = std::clamp(slider_->getValue(), 0.0f, 1.0f);
}

// ---- gStumpsHolder

bool gStumpsHolder::widgetInit(NUX::GUI::guiController* gui, applicationInterface* app)
{
    if (gui == nullptr || !gui->openFromResource("gStumpsHolder", "nui", nullptr, "gStumpsHolder_", true))
        return false;
    box_ = gui->getWidget("gStumpsHolder_gStumpsBox");
    picHolder_ = gui->getPicturebox("gStumpsHolder_gPicHolder");
    bool ok = box_ != nullptr && picHolder_ != nullptr;
    for (int i = 0; i < labelCount; ++i) {
        labels_[i] = gui->getLabel("gStumpsHolder_gLabel" + std::to_string(i));
        ok = ok && labels_[i] != nullptr;
    }
    if (!ok) {
        std::printf("gStumpsHolder::widgetInit: the descriptor lacks a widget\n");
        gui->removeWidget(box_);
        box_ = nullptr;
        return false;
    }
    app_ = app;
    box_->visible.connect(&shown, true);
    // All labels share one handler, which tells them apart by the source of the event.
    NUX::SYSTEM::INPUT::inputEventDelegate click(this, NUX::SYSTEM::stubOf<&gStumpsHolder::onLabelClick>);
    for (NUX::GUI::label* l : labels_)
        l->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, click);
    return true;
}

// Has no effect before widgetInit, because the box is not known yet.
void gStumpsHolder::connect(NUX::GUI::widget* w)
{
    if (box_ != nullptr && w != nullptr)
        box_->visible.connect(&w->visible, true);
}

void gStumpsHolder::setLabelColor(const NUX::CORE::color& c)
{
    for (int i = 0; i < labelCount; ++i)
        setLabelColor(i, c);
}

void gStumpsHolder::setLabelColor(int index, const NUX::CORE::color& c)
{
    NUX::GUI::label* l = getLabelWidget(index);
    if (l == nullptr)
        return;
    // Without this the schema's colour would apply instead of the given one; onNew switches back
    // to the schema.
    l->setUseSchemaColor(false);
    l->setTextColorNormal(c);
}

void gStumpsHolder::setText(int textNumber, int index)
{
    if (NUX::GUI::label* l = getLabelWidget(index))
        l->setCaptionTextNumber(textNumber);
}

// Forgets the click and the special colours, but leaves the texts given by setText.
void gStumpsHolder::onNew()
{
    lastClicked_ = -1;
    for (NUX::GUI::label* l : labels_)
        if (l != nullptr)
            l->setUseSchemaColor(true);
}

// Returns null for an index outside 0 to 15 and for a label not looked up yet, so the setters
// above ignore both cases.
NUX::GUI::label* gStumpsHolder::getLabelWidget(int index) const
{
    return index >= 0 && index < labelCount ? labels_[index] : nullptr;
}

void gStumpsHolder::onLabelClick(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (event == nullptr)
        return;
    const auto it = std::find_if(labels_.begin(), labels_.end(), [&](NUX::GUI::label* l) {
        // The source is compared as a widget address. The cast to the base class comes first
        // because a base pointer may differ from the label's own pointer.
        return reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(l)) == event->source;
    });
    // A click from another source keeps the last index and calls nothing.
    if (it == labels_.end())
        return;
    // Stored before the delegate runs, so the delegate can ask getLastClicked() which label was
    // hit; a click on gLabel5 gives 5.
    lastClicked_ = static_cast<int>(it - labels_.begin());
    const auto d = clickDelegates.find(currentState(app_));
    if (d != clickDelegates.end() && d->second)
        d->second->invoke();
}
