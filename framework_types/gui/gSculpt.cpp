/*
 * Drives the sculpt panel by keeping its buttons and sliders in step with the sculpt modifier,
 * which does the actual work on the mesh. Tool clicks and slider changes are copied into the
 * modifier, and pointer drags are forwarded to it. The current state number ties the rest
 * together: it picks the stroke history in setActiveState and the page delegate run around an
 * undo, after a stroke or on "done". The widgets must load before the reset in init, and strokes
 * need a node from setActiveState, since a reset detaches it.
 */
#include "framework_types/gui/gSculpt.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <cstdio>

namespace {
constexpr int radiusText = 9294;
constexpr int strengthText = 9295;
constexpr int smoothPassesText = 9296;

NUX::wstring textOf(NUX::GUI::guiController* gui, int number)
{
    NUX::wstring text;
    gui->lookUpText(number, text);
    return text;
}

panelDelegate brushDelegate(gSculpt* panel)
{
    return panelDelegate(new NUX::SYSTEM::delegate(panel, NUX::SYSTEM::stubOf<&gSculpt::onBrushChange>));
}

void configure(gSetValue& input, float minimum, float maximum, float byDefault, float step, int decimals)
{
    input.showSlider(true, true);
    input.maximum = maximum;
    input.minimum = minimum;
    input.defaultValue = byDefault;
    input.step = step;
    input.decimals = decimals;
    input.setValue(byDefault, false);
}
} // namespace

bool gSculpt::init(NUX::GUI::guiController* gui)
{
    if (!widgetsInit(gui))
        return false;
    onNew();
    return true;
}

bool gSculpt::widgetsInit(NUX::GUI::guiController* gui)
{
    if (gui == nullptr || !gui->openFromResource("gSculpt", "nui", nullptr, "gSculpt_", true))
        return false;
    box_ = gui->getWidget("gSculpt_gSculptBox");
    values_ = gui->getWidgetgroup("gSculpt_gWidgetgroupValues");
    add_ = gui->getButton("gSculpt_gToolAdd");
    remove_ = gui->getButton("gSculpt_gToolRemove");
    smooth_ = gui->getButton("gSculpt_gToolSmooth");
    undo_ = gui->getButton("gSculpt_gUndo");
    redo_ = gui->getButton("gSculpt_gRedo");
    done_ = gui->getButton("gSculpt_gDone");
    // Later code uses these pointers without testing them, so one missing widget fails the whole
    // load.
    const bool found = box_ != nullptr && values_ != nullptr && add_ != nullptr && remove_ != nullptr &&
                       smooth_ != nullptr && undo_ != nullptr && redo_ != nullptr && done_ != nullptr;
    if (!found || !radius.widgetInit("gSculpt_radius", gui, nullptr) ||
        !strength.widgetInit("gSculpt_strength", gui, nullptr) ||
        !smoothPasses.widgetInit("gSculpt_smooth", gui, nullptr)) {
        std::printf("gSculpt::widgetsInit: the descriptor lacks a widget\n");
        gui->removeWidget(box_);
        box_ = nullptr;
        return false;
    }
    // The box and the three inputs are tied to the panel's one enabled field, which
    // onMouseDragEnter also tests.
    box_->enabled.connect(&enabled, true);
    for (gSetValue* input : {&radius, &strength, &smoothPasses}) {
        values_->addWidget(input->container);
        input->enabled.connect(&enabled, true);
    }
    radius.setCaption(textOf(gui, radiusText));
    strength.setCaption(textOf(gui, strengthText));
    smoothPasses.setCaption(textOf(gui, smoothPassesText));
    configure(radius, 0.2f, 5.0f, 1.0f, 0.1f, 1);
    configure(strength, 0.0f, 100.0f, 50.0f, 10.0f, 0);
    configure(smoothPasses, 1.0f, 10.0f, 3.0f, 1.0f, 0);
    // Attached after the defaults are set, so configure does not reach onBrushChange through these
    // delegates; the onNew call in init makes the first copy into the modifier.
    for (gSetValue* input : {&radius, &strength, &smoothPasses})
        input->valueChangeDelegate = brushDelegate(this);
    using NUX::SYSTEM::INPUT::inputEventDelegate;
    using NUX::SYSTEM::stubOf;
    const std::pair<NUX::GUI::button*, inputEventDelegate> clicks[] = {
        {add_, inputEventDelegate(this, stubOf<&gSculpt::onToolAdd>)},
        {remove_, inputEventDelegate(this, stubOf<&gSculpt::onToolRemove>)},
        {smooth_, inputEventDelegate(this, stubOf<&gSculpt::onToolSmooth>)},
        {undo_, inputEventDelegate(this, stubOf<&gSculpt::onUndo>)},
        {redo_, inputEventDelegate(this, stubOf<&gSculpt::onRedo>)},
        {done_, inputEventDelegate(this, stubOf<&gSculpt::onDone>)}};
    for (auto [b, d] : clicks) {
        b->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }
    // Only the tools hold a checked state, which showTool sets; undo, redo and done are plain
    // clicks.
    for (NUX::GUI::button* b : {add_, remove_, smooth_})
        b->setCheckable(true);
    return true;
}

void gSculpt::setGuiLanguage()
{
    if (box_ == nullptr)
        return;
    box_->applyLanguage();
    NUX::GUI::guiController* gui = box_->getGuiController();
    radius.setCaption(textOf(gui, radiusText));
    strength.setCaption(textOf(gui, strengthText));
    smoothPasses.setCaption(textOf(gui, smoothPassesText));
}

void gSculpt::onNew()
{
    // Only the modifier's links are dropped. The descriptors and delegates registered per state
    // stay, so setActiveState can pick them up again.
    modifier.setNode(nullptr);
    modifier.setDescriptor(nullptr);
    state_ = 0;
    radius.onNew();
    strength.onNew();
    smoothPasses.onNew();
    setAddTool();
    onBrushChange();
}

void gSculpt::showTool()
{
    if (add_ == nullptr)
        return;
    add_->setChecked(addTool.cV());
    remove_->setChecked(removeTool.cV());
    smooth_->setChecked(smoothTool.cV());
}

// Exactly one of the three tool fields is true after a tool setter. Writing a field directly
// changes neither the modifier nor the checked buttons, so switch tools through these setters.
void gSculpt::setAddTool()
{
    addTool = true, removeTool = false, smoothTool = false;
    modifier.invert = false;
    modifier.smoothing = false;
    showTool();
}

void gSculpt::setRemoveTool()
{
    addTool = false, removeTool = true, smoothTool = false;
    modifier.invert = true;
    modifier.smoothing = false;
    showTool();
}

void gSculpt::setSmoothTool()
{
    addTool = false, removeTool = false, smoothTool = true;
    // Cleared so that an inversion left by the remove tool does not carry over into smoothing.
    modifier.invert = false;
    modifier.smoothing = true;
    showTool();
}

void gSculpt::onBrushChange()
{
    modifier.radius = radius.getValue();
    // The slider holds a percentage and the modifier gets a fraction: 50 becomes 0.5.
    modifier.strength = strength.getValue() / 100.0f;
    // Adding 0.5 before the cast rounds to the nearest count, so a slider value of 2.9999 gives 3
    // rather than 2.
    modifier.smoothIterations = static_cast<unsigned int>(smoothPasses.getValue() + 0.5f);
}

void gSculpt::setActiveState(NUX::ulong32 state, NUX::MESH::EDITING::editMeshNode* node)
{
    state_ = state;
    // Uses find because operator[] would insert a null entry for an unknown state. A descriptor
    // registered later for the active state takes effect only when this is called again.
    const auto it = descriptors.find(state);
    modifier.setDescriptor(it != descriptors.end() ? it->second : nullptr);
    modifier.setNode(node);
}

void gSculpt::call(const stateDelegateMap& delegates) const
{
    // A state with no entry, or with an empty delegate, is skipped silently. The state is read at
    // each call, so a delegate that switches state also redirects the calls that follow it.
    const auto it = delegates.find(state_);
    if (it != delegates.end() && it->second)
        it->second->invoke();
}

bool gSculpt::step(bool undo)
{
    // Without a node, or in the middle of a stroke, neither delegate runs.
    if (modifier.getNode() == nullptr || modifier.isDrag())
        return false;
    call(undoRedoDelegates);
    const bool done = undo ? modifier.undo() : modifier.redo();
    // Runs even when there was nothing to undo or redo, so each first call is paired with a
    // finishing one.
    call(finishUndoRedoDelegates);
    return done;
}

void gSculpt::onMouseDragEnter(int x, int y, NUX::MESH::EDITING::ray3f& ray)
{
    // The enabled field is tested only here: a stroke already begun still gets its moves and its
    // end if the panel is disabled meanwhile.
    if (enabled.cV())
        modifier.onMouseDragEnter(x, y, ray);
}

void gSculpt::onMouseDrag(int x, int y, NUX::MESH::EDITING::ray3f& ray)
{
    if (modifier.isDrag())
        modifier.onMouseDrag(x, y, ray);
}

void gSculpt::onMouseDragLeave(int x, int y, NUX::MESH::EDITING::ray3f& ray)
{
    // A release without a stroke, such as after a press on a disabled panel, must not report
    // partial work to the page.
    if (!modifier.isDrag())
        return;
    modifier.onMouseDragLeave(x, y, ray);
    call(workPartialDoneDelegates);
}

void gSculpt::render(NUX::RENDERING::renderingContext* context) { modifier.render(context); }

void gSculpt::onToolAdd(const NUX::SYSTEM::INPUT::inputEvent*) { setAddTool(); }
void gSculpt::onToolRemove(const NUX::SYSTEM::INPUT::inputEvent*) { setRemoveTool(); }
void gSculpt::onToolSmooth(const NUX::SYSTEM::INPUT::inputEvent*) { setSmoothTool(); }
void gSculpt::onUndo(const NUX::SYSTEM::INPUT::inputEvent*) { step(true); }
void gSculpt::onRedo(const NUX::SYSTEM::INPUT::inputEvent*) { step(false); }
// Only notifies the page; the node, history and tool stay as they are until the page changes them.
void gSculpt::onDone(const NUX::SYSTEM::INPUT::inputEvent*) { call(workDoneDelegates); }
