/*
 * Runs the reduction of two teeth of one jaw from choosing the pair to cutting it. selectToothPair
 * fills record with the pair, the thickness and a fitted contact plane, the manipulator then moves
 * the strip, and doIpr passes that movement and the amounts to computeIprCut. widgetsInit has to
 * succeed first, since the other methods use the widgets it finds. activeFlag is the shared
 * switch: the rule behind the buttons reads it, and renderStrip, doIpr and onThicknessValueChanged
 * return early while it is false. Leaving the tool ends in resetPanel, which replaces record with
 * an empty one.
 */
#include "setup/iprModifier.h"

#include "setup/gwWizardContainerTeethPosition.h"
#include "setup/iprCut.h"
#include "setup/setupDescriptor.h"
#include "setup/vsLayerDescriptor.h"

#include "attachments/iprGeometry.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/workSheet.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <string>

namespace {

constexpr int movedText = 811, movedContinueText = 847, restoreText = 812, iprText = 598, cutFailedText = 9636,
              thicknessText = 385;

// Member is a template argument so that stubOf can build a separate stub for each method. The
// object goes in as a plain pointer and has to outlive the callback; a null widget is skipped.
template <auto Member, typename C>
void bindClick(NUX::GUI::widget* w, C* object)
{
    if (w == nullptr)
        return;
    NUX::SYSTEM::INPUT::inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
    w->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
}

// Without an application or settings the numeration falls back to 0. tooth is a position in the
// jaw and is cast to unsigned, so it must not be negative; selectToothPair checks that before a
// pair reaches this point.
NUX::wstring crownText(applicationInterface* app, std::uint32_t jaw, int tooth)
{
    const auto numeration = applicationSettingsInterface::CROWN_NUMERATION(
        app != nullptr && app->settings != nullptr ? app->settings->crownNumeration.cV() : 0u);
    return NUX::OS::fromUtf8(std::to_string(
        workSheet::getCrownNumber(jaw == 0 ? workSheet::CROWN_SET(0) : workSheet::CROWN_SET(1), numeration,
                                  unsigned(tooth))));
}

} // namespace

iprModifier::iprModifier() = default;
iprModifier::~iprModifier() = default;

// Stops at the first step that fails, with application and window_ already set. From the rule
// onwards app and window are used without a test, so both must be valid.
bool iprModifier::widgetsInit(applicationInterface* app, gwWizardContainerTeethPosition* window,
                              NUX::GUI::widget* parent)
{
    application = app;
    window_ = window;
    NUX::GUI::guiController* gui = window != nullptr ? window->getGui() : nullptr;
    const std::string p = prefix;
    if (gui == nullptr || !gui->openFromResource("gwIprToolbox", "nui", parent, p, true))
        return false;
    group_ = gui->getWidget(p + "gWidgetgroup");
    panel_ = gui->getWidget(p + "gPanel");
    itemA_ = gui->getButton(p + "gItemA");
    itemB_ = gui->getButton(p + "gItemB");
    toothGroup_ = gui->getWidget(p + "gToothWidgetgroup");
    cancel_ = gui->getButton(p + "gCancel");
    doIpr_ = gui->getButton(p + "gDoIpr");
    resetPos_ = gui->getButton(p + "gResetPosIpr");
    showHideManip_ = gui->getButton(p + "gShowHideManipIpr");
    NUX::GUI::widget* pairNext = gui->getWidget(p + "gPairNext");
    // All lookups are checked together, so the code below and the handlers can use these pointers
    // without testing each one.
    if (group_ == nullptr || panel_ == nullptr || itemA_ == nullptr || itemB_ == nullptr || toothGroup_ == nullptr ||
        cancel_ == nullptr || doIpr_ == nullptr || resetPos_ == nullptr || showHideManip_ == nullptr ||
        pairNext == nullptr) {
        std::puts("iprModifier::widgetsInit the descriptor lacks a widget");
        return false;
    }
    if (!thickness.widgetInit(p + "thickness", gui, app))
        return false;
    // The thickness input brings its own container, which is placed behind the panel only if the
    // group really is a widgetgroup.
    if (auto* g = dynamic_cast<NUX::GUI::widgetgroup*>(group_)) {
        g->addWidget(thickness.container);
        g->moveAfter(thickness.container, panel_);
    }
    thickness.showSlider(false, true);
    thickness.minimum = minimumThickness;
    thickness.maximum = maximumThickness;
    thickness.step = 0.1f;
    thickness.defaultValue = minimumThickness;
    thickness.setValue(startThickness, false);
    // Attached after the start value is set, so that setting it cannot call back into the tool.
    thickness.valueChangeDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&iprModifier::onThicknessValueChanged>));

    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    // These are the same three fields that evaluate reads directly; keep the two in step when a
    // condition is added.
    rule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
    rule_.addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
    rule_.addEntry("IPR_ACTIVE", static_cast<link*>(&activeFlag));
    rule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, NUX::SYSTEM::stubOf<&iprModifier::evaluate>, NUX::SYSTEM::toArgument(&rule_)));
    // One rule enables the four buttons and the thickness input together. The items A and B are
    // not connected to it, which is why onToothItemClicked tests activeFlag itself.
    for (NUX::GUI::widget* w : {static_cast<NUX::GUI::widget*>(cancel_), static_cast<NUX::GUI::widget*>(doIpr_),
                                static_cast<NUX::GUI::widget*>(resetPos_),
                                static_cast<NUX::GUI::widget*>(showHideManip_)})
        w->enabled.connect(&rule_, true);
    thickness.enabled.connect(&rule_, true);
    rule_.setDirty();
    rule_.evaluate();

    bindClick<&iprModifier::closeIpr>(cancel_, this);
    bindClick<&iprModifier::doIpr>(doIpr_, this);
    bindClick<&iprModifier::toggleManipulator>(showHideManip_, this);
    bindClick<&iprModifier::resetManipulator>(resetPos_, this);
    bindClick<&iprModifier::onToothItemClicked>(itemA_, this);
    bindClick<&iprModifier::onToothItemClicked>(itemB_, this);
    // This click goes to the window's tooth toolbox and not to this tool, so the button is not
    // kept as a member.
    bindClick<&gwToothToolbox::pairWithNext>(pairNext, &window->toothToolbox);
    // The strip meshes are data shipped beside the executable.
    strip = NUX::ORTHOENGINE::makeBlade(NUX::OS::fromUtf8(NUX::OS::executableFolder().string() + "/"));
    // The strip is drawn with the window's models.
    stripNode.connect(&window->scene.root(), false);
    // Both calls need the widgets found above, and resetPanel also hands the application to the
    // strip, so they come last.
    setGuiLanguage();
    resetPanel();
    return true;
}

// The controls are on only with a pair loaded, in the teeth-position state and while the
// application is not busy; a busy phase therefore disables them without ending the tool.
void iprModifier::evaluate(NUX::SYSTEM::engineBase<bool>* rule)
{
    const bool on = application != nullptr && !application->stateManager->busy.cV() &&
                    application->stateManager->currentState.cV() == gwWizardContainerTeethPosition::teethPositionState &&
                    activeFlag.cV();
    rule->setValue(on);
}

void iprModifier::setGuiLanguage()
{
    if (group_ == nullptr || application == nullptr)
        return;
    thickness.setCaption(application->getText(thicknessText));
    thickness.setGuiLanguage();
}

// Sets the tool's own flag and the one for the window's rules together, then evaluates at once so
// that the buttons follow without delay.
void iprModifier::setActive(bool on)
{
    activeFlag = on;
    onOff = on;
    rule_.setDirty();
    rule_.evaluate();
}

// Goes back to having no pair. pendingRestore is dropped without a question, so closeIpr has to
// ask and restore before it calls this.
void iprModifier::resetPanel()
{
    if (group_ == nullptr)
        return;
    // Has to be tested before setActive(false) below, which would hide that the trees were
    // switched off for a loaded pair.
    if (activeFlag.cV() && window_ != nullptr)
        setTreesEnabled(true);
    stripManipulator.disconnectFromAll();
    itemA_->setCaption(NUX::wstring(u"-"), true);
    itemB_->setCaption(NUX::wstring(u"-"), true);
    itemA_->setChecked(false);
    itemB_->setChecked(false);
    record = iprDescriptor::IprData();
    if (strip)
        strip->setApplication(application);
    setActive(false);
    pendingRestore = false;
    // Follows setActive(false), so a change callback would leave the fresh record alone.
    thickness.setValue(startThickness, false);
    showHideManip_->setChecked(false);
    stripManipulator.setVisible(false);
}

// Switches the trees of both jaws. They are off while a pair is loaded because the plane was
// fitted at the jaw's position of that moment, whereas doIpr reads the position afresh.
void iprModifier::setTreesEnabled(bool on)
{
    if (window_ == nullptr)
        return;
    for (std::uint32_t j = 0; j < 2; ++j)
        if (NUX::GUI::widget* tree = window_->positionTree.getTree(j))
            tree->setEnabled(on);
}

// The node keeps no drawing state; pair, pose and thickness are read from the tool in each frame.
void iprStripNode::render(NUX::RENDERING::renderingContext* context) { tool_.renderStrip(context); }

void iprModifier::renderStrip(NUX::RENDERING::renderingContext* context)
{
    if (!activeFlag.cV() || !strip || context == nullptr)
        return;
    // A shownArches of 2 lets the strip through for either jaw, and other values must equal jaw.
    // With jaw 1 it is drawn for 1 and 2 but not for 0.
    if (application != nullptr)
        if (workSheet* sheet = application->getWorkSheet())
            if (sheet->shownArches.cV() != 2u && sheet->shownArches.cV() != jaw)
                return;
    if (strip->renderer != context->getRenderer())
        strip->setRender(context->getRenderer());
    // The animation runs on milliseconds.
    const auto now = std::chrono::steady_clock::now();
    // Milliseconds since the last drawn frame, capped at 200 so that the animation does not jump
    // after a pause: a gap of 16 gives 16, one of 3000 gives 200. The first frame of a pair gets
    // 0.
    const std::uint32_t tick =
        lastStripFrame_ ? std::uint32_t(std::min<long long>(
                              std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastStripFrame_).count(), 200))
                        : 0u;
    lastStripFrame_ = now;
    // The strip stands at placement x movement: the manipulator's pose.
    const NUX::MATH::matrix4<float> movement = record.Transform.inverted() * stripPosition.position.getCurrentMatrix();
    // record.Transform remains the fitted placement and the user's drag goes in separately as
    // movement, which is the identity until the manipulator is moved.
    strip->render(jaw, NUX::MATH::point3<float>(0.0f, 0.0f, 0.0f), record.Thickness, record.Transform, movement,
                  context, NUX::MATH::matrix4<float>(true), tick);
    ++stripFrames;
    // The strip moves on: the next frame comes at the display's pace.
    NUX::SYSTEM::guiQueue::noteChange();
}

// Bad indices return before anything is touched. After that the order matters: the old pair is
// cleared, the teeth are reset, the plane is fitted to them, and the tool is switched on last.
bool iprModifier::selectToothPair(std::uint32_t j, int a, int b)
{
    if (window_ == nullptr || group_ == nullptr || j > 1 || a < 0 || b < 0 || a > 15 || b > 15 || a == b)
        return false;
    resetPanel();
    jaw = j;
    record.ToothAbsIndex0 = std::uint32_t(a);
    record.ToothAbsIndex1 = std::uint32_t(b);
    // busy is lowered for the question and for resetTeeth, and gets its former value back on both
    // ways out.
    const bool wasBusy = application->stateManager->busy.cV();
    application->stateManager->busy = false;
    pendingRestore = window_->anyToothMoved({a, b}, jaw);
    if (pendingRestore) {
        const int answer = NUX::SYSTEM::winBase::messageBox(
            NUX::wstring(application->getCaption()),
            application->getText(movedText) + u"\n" + application->getText(movedContinueText),
            NUX::GUI::MB::OKCANCEL | NUX::GUI::MB::ICONQUESTION);
        // Nothing in the layer has changed yet, as resetTeeth comes later, so cancelling only has
        // to clear the panel.
        if (answer == NUX::GUI::MB::IDCANCEL) {
            application->stateManager->busy = wasBusy;
            resetPanel();
            return false;
        }
    }
    // Keeps the states from before the reset, in the order a, b, for closeIpr to put back. Missing
    // entries become default states.
    const std::vector<state> former = window_->resetTeeth({a, b}, jaw);
    savedStates = {former.size() > 0 ? former[0] : state(), former.size() > 1 ? former[1] : state()};
    application->stateManager->busy = wasBusy;
    itemA_->setCaption(crownText(application, jaw, a), true);
    itemB_->setCaption(crownText(application, jaw, b), true);
    itemA_->setChecked(true);
    itemB_->setChecked(true);
    // The change callback ignores values while the tool is off, so the record takes its thickness
    // here.
    record.Thickness = thickness.getValue();
    // The contact where the two crowns stand in the layer now: the closest
    // points of their meshes (the gum-line outlines lie below the contact,
    // inside the crowns, and serve only where a crown has no mesh).
    virtualSetupModifier& m = *window_->jawModifiers[jaw];
    setupDescriptor* setup = m.setup;
    if (setup != nullptr) {
        // Read after resetTeeth, so that the plane is fitted where the teeth now stand.
        const NUX::MATH::matrix4<float> ma = m.currentToothState(a).getCurrentMatrix(),
                                        mb = m.currentToothState(b).getCurrentMatrix();
        const vsLayerDescriptor* layer = m.layerAt(m.position);
        const bool atCrowns =
            layer != nullptr && NUX::ORTHOENGINE::fitIprPlaneToCrowns(layer->teethModels[a], layer->teethModels[b],
                                                                      ma, mb, record.Plane, record.Transform);
        const auto& seg = setup->segmentation;
        if (!atCrowns)
            NUX::ORTHOENGINE::fitIprPlane(seg.cutOutlines[std::size_t(a)], seg.cutOutlines[std::size_t(b)], ma, mb,
                                          record.Plane, record.Transform);
    }
    // The manipulator is detached while its pose is rewritten. Pose, movement start and reset
    // target all begin at the fitted placement, so the movement is measured from there.
    stripManipulator.disconnectFromAll();
    stripPosition.position.reset();
    stripPosition.position.transform(record.Transform);
    stripPosition.movementStart = stripPosition.position;
    stripPosition.resetPosition = stripPosition.position;
    stripManipulator.connectToObj(&stripPosition);
    stripManipulator.setVisible(showHideManip_->isChecked());
    // The strip's meshes, read again for every pair (its animation restarts).
    if (strip) {
        strip->load(NUX::MESH::vertexColor{0x40, 0x40, 0x40, 0xFF}, NUX::wstring());
        // Forgetting the renderer makes the next renderStrip see a difference and set it again for
        // the newly loaded meshes.
        strip->setRender(nullptr);
    }
    lastStripFrame_.reset();
    setTreesEnabled(false);
    setActive(true);
    return true;
}

void iprModifier::onToothItemClicked(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The items toggle themselves; at least one side stays chosen.
    if (!activeFlag.cV()) {
        itemA_->setChecked(false);
        itemB_->setChecked(false);
        return;
    }
    // whoOf reads two unchecked items as 1, only B, so an empty choice must not remain. If only A
    // is checked and the user clicks it off, both come back and Who becomes 2.
    if (!itemA_->isChecked() && !itemB_->isChecked()) {
        itemA_->setChecked(true);
        itemB_->setChecked(true);
    }
}

// renderStrip reads record.Thickness in each frame, so the strip follows the input at once.
void iprModifier::onThicknessValueChanged()
{
    if (activeFlag.cV())
        record.Thickness = thickness.getValue();
}

void iprModifier::toggleManipulator(const NUX::SYSTEM::INPUT::inputEvent*)
{
    stripManipulator.setVisible(showHideManip_ != nullptr && showHideManip_->isChecked());
}

// Drops the user's drag by setting the pose back to record.Transform, which dragging leaves
// unchanged. The next cut then uses the plane as it was fitted.
void iprModifier::resetManipulator(const NUX::SYSTEM::INPUT::inputEvent*)
{
    stripManipulator.disconnectFromAll();
    stripPosition.position.reset();
    stripPosition.position.transform(record.Transform);
    stripPosition.movementStart = stripPosition.position;
    stripPosition.resetPosition = stripPosition.position;
    stripPosition.transform = record.Transform;
    stripManipulator.connectToObj(&stripPosition);
    stripManipulator.setVisible(showHideManip_->isChecked());
}

// On failure the tool stays open with its pair and strip, and since computeIprCut leaves the layer
// unchanged the user can adjust and try again.
bool iprModifier::doIpr(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (!activeFlag.cV() || window_ == nullptr)
        return false;
    record.Who = whoOf(itemA_->isChecked(), itemB_->isChecked());
    record.Thickness = thickness.getValue();
    virtualSetupModifier& m = *window_->jawModifiers[jaw];
    vsLayerDescriptor* layer = m.layerAt(m.position);
    const int a = int(record.ToothAbsIndex0), b = int(record.ToothAbsIndex1);
    // The strip's movement since the pair was chosen (row vectors: the
    // strip stands at placement x movement).
    iprDescriptor::IprData entry = record;
    // In record, Transform is the placement P; in entry it is the movement alone. After a drag D
    // the pose is P x D, and the inverse of P times that gives D, by which computeIprCut moves the
    // plane. Working on a copy keeps P for another attempt.
    entry.Transform = record.Transform.inverted() * stripPosition.position.getCurrentMatrix();
    bool ok = false;
    // Position 0 is not cut; it takes the same path and message as a failed cut.
    if (layer != nullptr && m.position != 0 && m.setup != nullptr)
        ok = computeIprCut(jaw, m.setup->segmentation, *layer, m.currentToothState(a).getCurrentMatrix(),
                           m.currentToothState(b).getCurrentMatrix(), entry);
    if (!ok) {
        NUX::SYSTEM::winBase::messageBox(NUX::wstring(application->getCaption()),
                                         application->getText(iprText) + u"  " + crownText(application, jaw, a) +
                                             u" - " + crownText(application, jaw, b) + u"\n" +
                                             application->getText(cutFailedText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
        return false;
    }
    const std::uint32_t j = jaw;
    // Closing may put the teeth back where they were, so the scene is rebuilt only afterwards and
    // shows both the cut and the final positions.
    closeIpr();
    window_->rebuildJawScene(window_->jawModifiers[j]->position, j);
    window_->toothToolbox.update();
    return true;
}

void iprModifier::closeIpr(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (activeFlag.cV()) {
        if (pendingRestore && window_ != nullptr) {
            // Cleared before the box opens, so that a second call in the meantime would not ask
            // again.
            pendingRestore = false;
            const int answer = NUX::SYSTEM::winBase::messageBox(
                NUX::wstring(application->getCaption()), application->getText(restoreText) + u"?",
                NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2);
            if (answer == NUX::GUI::MB::IDYES) {
                const bool wasBusy = application->stateManager->busy.cV();
                application->stateManager->busy = false;
                // Switched off first, so the strip is not drawn while the teeth move. resetPanel
                // then no longer sees an active tool, which is why the trees are enabled
                // separately below.
                setActive(false);
                window_->restoreTeeth({int(record.ToothAbsIndex0), int(record.ToothAbsIndex1)},
                                      {savedStates[0], savedStates[1]}, jaw);
                application->stateManager->busy = wasBusy;
            }
        }
        if (window_ != nullptr)
            setTreesEnabled(true);
        stripManipulator.disconnectFromAll();
    }
    resetPanel();
}
