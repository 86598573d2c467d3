/*
 * Runs the wizard pages on which a closed trim line is drawn on a jaw's model and an aligner shell
 * or a bracket or jig template is computed from it. On show the target descriptor is copied into a
 * working one, and a missing direction, trim line or seed is proposed; picks and handle drags then
 * change that working copy, from which the drawn lines are refreshed. Next writes the page back
 * into the target and starts a dispatcher whose workers build their jobs from the page's own
 * copies of the inputs. update() polls for the end on the GUI thread, where results are stored or
 * failures reported. The application's busy flag ties these steps together: it switches the inputs
 * off and holds back edits while a computation runs.
 */
#include "clear_aligner/gwClearAlignerDrawPolyline.h"

#include "clear_aligner/alignerProposal.h"
#include "clear_aligner/templateInputs.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/algo/volumeDistance.h"
#include "engine_types/rendering/meshRenderHook.h"
#include "engine_types/system/callBack.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/mutex.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationSettingsInterface.h"
#include "framework_types/gui/toolboxPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NUX::CLEAR_ALIGNER {

using MESH::EDITING::editMeshNode;
using SYSTEM::delegate;
using SYSTEM::sharedPointer;
using point = MATH::point3<float>;

namespace {

// The orbit's vertical for an arch whose vertical is `v`: the frame's axis
// within 20 degrees of it (the frames the program works in are aligned with
// the arches), else `v` itself.
point orbitVerticalOf(const point& v)
{
    // Written as a negated comparison so that a NaN length, which compares false with everything,
    // also ends in the +z fallback instead of being divided by.
    const float l = v.length();
    if (!(l > 1e-6f))
        return point(0.0f, 0.0f, 1.0f);
    const point u = v * (1.0f / l);
    const float c[3] = {u.x, u.y, u.z};
    // Finds the component with the largest magnitude; on a tie the earlier axis stays, since the
    // comparison is strict.
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[axis]))
            axis = i;
    // u has unit length, so its component is the cosine of its angle to that axis, and the limit
    // is about 0.94. (0, 0.2, 2) has z = 0.995 and snaps to (0, 0, 1); (0, 1, 2) has z = 0.894 and
    // is returned as its unit vector.
    if (std::fabs(c[axis]) < std::cos(20.0f * 3.14159265f / 180.0f))
        return u;
    // The sign is kept, so an arch that points down an axis gets the negative axis and is not
    // turned upside down.
    point a(0.0f, 0.0f, 0.0f);
    (axis == 0 ? a.x : axis == 1 ? a.y : a.z) = c[axis] > 0.0f ? 1.0f : -1.0f;
    return a;
}

// The order is a contract: valueRanges, the captions in setGuiLanguage() and the fixed indices in
// copyPageInto() use the same positions, 0 thickness, 1 model offset, 2 auxiliary offset, 3
// milling.
constexpr const char* valueNames[4] = {"gThickness", "gOffsetFromModel", "gOffsetAuxGeom", "gMilling"};
struct valueRange {
    float minimum, maximum, value, step;
};
// Rows follow valueNames, each as minimum, maximum, default and step. The third is the one row
// that allows negative values, so that offset can go either way.
constexpr valueRange valueRanges[4] = {{0.2f, 5.0f, 0.5f, 0.1f}, {0.0f, 2.0f, 0.0f, 0.1f},
                                       {-0.3f, 0.3f, 0.03f, 0.01f}, {0.0f, 2.0f, 0.0f, 0.1f}};

// Null when there is no application object; callers test for it before they touch the state
// fields.
applicationStateManagerInterface* manager()
{
    applicationInterface* app = winInterface::frameworkApplication();
    return app != nullptr ? app->stateManager : nullptr;
}

// Without a manager this answers "not busy", unlike evaluateRule(), which switches its widgets off
// in that case.
bool busy()
{
    applicationStateManagerInterface* m = manager();
    return m != nullptr && m->busy.cV();
}

// The direction is passed on as given, without being normalised here.
MESH::EDITING::ray3f makeRay(const point& origin, const point& direction)
{
    MESH::EDITING::ray3f r;
    for (int c = 0; c < 3; ++c) {
        r.origin[c] = origin[c];
        r.direction[c] = direction[c];
    }
    return r;
}

// Bounding box of a mesh's live vertices.
MESH::meshBox boxOf(const editMeshNode& node)
{
    return node.getEditMesh()->computeBoundingBox();
}

} // namespace

// ---- the trim-line page

gwClearAlignerDrawPolylineInterface::gwClearAlignerDrawPolylineInterface(SYSTEM::winBase* parent,
                                                                         CAM::trackballNode* trackball,
                                                                         const std::string& name, ulong32 state)
    : gwDisplaySG(parent, trackball, name, state)
{
    // The modifier holds one polyline for the life of the page, at index 0. The other methods
    // fetch it with getPolyline(0) and empty or overwrite it, but do not remove it.
    trimLineModifier.closed = true;
    trimLineModifier.addPolyline(polyline{});
    trimLineModifier.editPolyline(0);
    trimLineNode_.lineColor = CORE::color(255, 210, 40, 255);
    seedNode_.lineColor = CORE::color(0, 0, 255, 255);
    arrowsNode_.lineColor = CORE::color(0, 255, 0, 255);
    // Kept as a member and not made on binding, because unbindView() compares the view's callback
    // with it to learn whether the view still belongs to this page.
    pickHook_ = sharedPointer<delegate>(new delegate(this, SYSTEM::stubOf<&gwClearAlignerDrawPolylineInterface::onPick>));
    editHook_ =
        sharedPointer<delegate>(new delegate(this, SYSTEM::stubOf<&gwClearAlignerDrawPolylineInterface::onModifierEdit>));
    // The end of a handle drag arrives in onModifierEdit(), which carries the modifier's line into
    // the working descriptor.
    trimLineModifier.endCallback = editHook_;
}

// The view and the rules hold delegates that point at this page, so both are released here; a
// callback left behind would run on a destroyed object.
gwClearAlignerDrawPolylineInterface::~gwClearAlignerDrawPolylineInterface()
{
    unbindView();
    for (SYSTEM::engineBase<bool>* rule : {&clearRule_, &undoRule_, &redoRule_, &busyRule_}) {
        rule->evaluationDelegate = {};
        rule->disconnect();
    }
    trimLineNode_.disconnect();
    seedNode_.disconnect();
    arrowsNode_.disconnect();
}

// Null when the page stands in no container or in one of another class, so callers have to allow
// for a page without descriptors.
gwWizardContainerClearAligner* gwClearAlignerDrawPolylineInterface::owner() const
{
    return dynamic_cast<gwWizardContainerClearAligner*>(container);
}

// The container owns the descriptor, and showing a page replaces it. The pointer is therefore
// fetched afresh in each method and must not be kept across show().
clearAlignerDescriptor* gwClearAlignerDrawPolylineInterface::working() const
{
    gwWizardContainerClearAligner* c = owner();
    return c != nullptr ? c->workingDescriptor.get() : nullptr;
}

// The record outside the page that results are stored in. Edits do not reach it until
// copyPageInto() writes them on Next.
clearAlignerDescriptor* gwClearAlignerDrawPolylineInterface::target() const
{
    gwWizardContainerClearAligner* c = owner();
    return c != nullptr ? c->targetDescriptor : nullptr;
}

bool gwClearAlignerDrawPolylineInterface::widgetsInit()
{
    if (!loadDescriptor("gwClearAlignerDrawPolyline", prefix()))
        return false;
    // Names gathered by an earlier attempt are dropped so that they do not make this one fail.
    missing_.clear();
    const std::string p = prefix();
    toolbox_ = findWidget(p + "gToolbox");
    tools_ = findWidget(p + "gWidgetgroupTools");
    clear_ = findWidget<GUI::item>(p + "gClear");
    undo_ = findWidget<GUI::item>(p + "gUndo");
    redo_ = findWidget<GUI::item>(p + "gRedo");
    setCurrentDirection_ = findWidget<GUI::item>(p + "gInsDirSetCurrentDir");
    pickSeed_ = findWidget<GUI::item>(p + "gPickSeed");
    const char* axes[3] = {"gInsDirX", "gInsDirY", "gInsDirZ"};
    for (int i = 0; i < 3; ++i)
        directionLabels_[std::size_t(i)] = findWidget<GUI::label>(p + axes[i]);
    removeUndercuts_ = findWidget<GUI::checkbox>(p + "gCheckboxRemoveUndercuts");
    quality_ = findWidget<GUI::combobox>(p + "gComboboxQuality");
    const char* qualities[3] = {"gItemQualityNormal", "gItemQualityGood", "gItemQualityBest"};
    for (int i = 0; i < 3; ++i)
        qualityItems_[std::size_t(i)] = findWidget<GUI::item>(p + qualities[i]);
    // The legend from the largest angle (panel 5) down.
    for (int i = 0; i < 6; ++i) {
        // i = 0 takes panel 5 and i = 5 takes panel 0, so position i in both arrays belongs to
        // legendThresholds[i] when show() fills the legend.
        const std::string n = std::to_string(5 - i);
        legendPanels_[std::size_t(i)] = findWidget<GUI::panel>(p + "gOIsupportPanel" + n);
        legendLabels_[std::size_t(i)] = findWidget<GUI::label>(p + "gOIlabel" + n);
    }
    legend_ = findWidget(p + "gOIwidgetgroup0");
    // Checked once after all the look-ups, so one report can name several missing widgets. The
    // code below uses these pointers without testing them and relies on this return.
    if (!reportMissing("gwClearAlignerDrawPolylineInterface"))
        return false;
    // The descriptor marks the box checked; the working descriptor decides.
    removeUndercuts_->setChecked(false);

    GUI::widget* values = findWidget(p + "gValues");
    for (std::size_t i = 0; i < values_.size(); ++i) {
        gSetValue& v = values_[i];
        if (!v.widgetInit(p + valueNames[i], getGui(), frameworkApplication())) {
            missing_.push_back(p + valueNames[i]);
            return reportMissing("gwClearAlignerDrawPolylineInterface");
        }
        v.minimum = valueRanges[i].minimum;
        v.maximum = valueRanges[i].maximum;
        v.defaultValue = valueRanges[i].value;
        v.step = valueRanges[i].step;
        // This default lasts until show() puts in the value from the working descriptor.
        v.setValue(valueRanges[i].value, false);
        v.showSlider(true, true);
        // The input was built on its own from its own widget name; here its container is moved
        // into the page's column of values.
        COMMON::adoptWidget(values, v.container);
    }
    if (values == nullptr)
        return reportMissing("gwClearAlignerDrawPolylineInterface");

    bindClick<&gwClearAlignerDrawPolylineInterface::onPolylineClear>(clear_, this);
    bindClick<&gwClearAlignerDrawPolylineInterface::onUndo>(undo_, this);
    bindClick<&gwClearAlignerDrawPolylineInterface::onRedo>(redo_, this);
    bindClick<&gwClearAlignerDrawPolylineInterface::onSetCurrentDirection>(setCurrentDirection_, this);
    bindClick<&gwClearAlignerDrawPolylineInterface::onPickSeed>(pickSeed_, this);

    // The page takes the column's width, so the inputs are not squeezed.
    widgetLayout.setWidthSizeLayout(GUI::layout::SIZE_FILL, 0.0f, true);
    const bool ok = gwDisplaySG::widgetsInit();
    // The line nodes are hung into the scene before the base's result is tested, so they are
    // connected on the failure path too; the destructor disconnects them in either case.
    trimLineNode_.connect(&scene.root(), false);
    seedNode_.connect(&scene.root(), false);
    arrowsNode_.connect(&scene.root(), false);
    if (!ok)
        return false;
    widgetsEngineInit();
    setGuiLanguage();
    return true;
}

// Ties the enabled state of the widgets to rules over the application's fields. It returns true
// without binding while the toolbox or the manager is not there yet, so a later call can still do
// the work.
bool gwClearAlignerDrawPolylineInterface::widgetsEngineInit()
{
    applicationStateManagerInterface* m = manager();
    // (Bound once: the pages derived from this one call it again.)
    if (toolbox_ == nullptr || m == nullptr || busyRule_.evaluationDelegate)
        return true;
    using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
    // One row per button: its rule, the widget it switches, and the history counter it depends on
    // besides state and busy. Clearing the line needs no counter.
    struct {
        SYSTEM::engineBase<bool>* rule;
        GUI::widget* widget;
        SYSTEM::fieldBase<unsigned int>* size;
    } rules[] = {{&clearRule_, clear_, nullptr}, {&undoRule_, undo_, &undoSize}, {&redoRule_, redo_, &redoSize}};
    for (auto& r : rules) {
        // The entries tie the rule to the fields whose change matters to it. evaluateRule() reads
        // those fields directly and not through the names given here.
        r.rule->addEntry("CURRENT_STATE", static_cast<link*>(&m->currentState));
        r.rule->addEntry("BUSY", static_cast<link*>(&m->busy));
        if (r.size != nullptr)
            r.rule->addEntry(r.size == &undoSize ? "UNDO_SIZE" : "REDO_SIZE", static_cast<link*>(r.size));
        // The three rules share one evaluation method, so the rule itself is passed as the
        // argument that tells it which condition to apply.
        r.rule->evaluationDelegate = sharedPointer<delegate>(new SYSTEM::delegate1(
            this, SYSTEM::stubOf<&gwClearAlignerDrawPolylineInterface::evaluateRule>, SYSTEM::toArgument(r.rule)));
        r.widget->enabled.connect(r.rule, true);
        // Picking the seed is on when clearing the line is.
        if (r.rule == &clearRule_)
            pickSeed_->enabled.connect(r.rule, true);
        // Evaluated at once so that the buttons start in the right state and do not wait for the
        // first change of a linked field.
        r.rule->setDirty();
        r.rule->evaluate();
    }
    // The other inputs are off while the program is busy.
    busyRule_.addEntry("BUSY", static_cast<link*>(&m->busy));
    // Setting this delegate also marks the binding as done: the test at the top of the method
    // looks at it, so connections are not made twice.
    busyRule_.evaluationDelegate = sharedPointer<delegate>(new SYSTEM::delegate1(
        this, SYSTEM::stubOf<&gwClearAlignerDrawPolylineInterface::evaluateRule>, SYSTEM::toArgument(&busyRule_)));
    for (GUI::widget* w : {static_cast<GUI::widget*>(quality_), static_cast<GUI::widget*>(removeUndercuts_),
                           static_cast<GUI::widget*>(setCurrentDirection_)})
        w->enabled.connect(&busyRule_, true);
    for (gSetValue& v : values_)
        v.enabled.connect(&busyRule_, true);
    busyRule_.setDirty();
    busyRule_.evaluate();
    return true;
}

// Works out the state of the rule it is handed. Busy switches off all four; the three button rules
// also need the application to be in this page's state, which the busy rule leaves out.
void gwClearAlignerDrawPolylineInterface::evaluateRule(SYSTEM::engineBase<bool>* rule)
{
    applicationStateManagerInterface* m = manager();
    bool on = m != nullptr && !m->busy.cV();
    // m is not null where it is used here: with a null manager, on is already false and the right
    // side is not evaluated.
    if (rule != &busyRule_)
        on = on && m->currentState.cV() == myState;
    // show() records the starting line as the first history entry, which leaves nothing to step
    // back to. With that one entry Undo stays off; after one edit there are two and it comes on.
    // Redo needs just one.
    if (rule == &undoRule_)
        on = on && undoSize.cV() > 1;
    if (rule == &redoRule_)
        on = on && redoSize.cV() > 0;
    rule->setValue(on);
}

// May be called before the widgets exist, and then does nothing; widgetsInit() calls it again once
// they are found.
void gwClearAlignerDrawPolylineInterface::setGuiLanguage()
{
    if (toolbox_ == nullptr)
        return;
    toolbox_->setCaption(text(titleText), true);
    clear_->setToolTip(text(clearTip));
    undo_->setToolTip(text(undoTip));
    redo_->setToolTip(text(redoTip));
    setCurrentDirection_->setToolTip(text(directionTip));
    removeUndercuts_->setCaption(text(removeUndercutsText), true);
    for (std::size_t i = 0; i < 3; ++i)
        qualityItems_[i]->setCaption(text(std::size_t(qualityTexts[i])), true);
    // Sets the same selection again after the item captions have changed, so that the box can take
    // up the new text of its chosen item.
    quality_->setItemSelect(quality_->getSelected(), false);
    // Same order as valueNames; a caption moved here alone would label the wrong input.
    const int captions[4] = {thicknessText, offsetFromModelText, offsetAuxGeomText, millingText};
    for (std::size_t i = 0; i < values_.size(); ++i) {
        values_[i].setCaption(text(std::size_t(captions[i])));
        values_[i].setGuiLanguage();
    }
}

// Takes over one jaw's models and margins without touching the scene; the new model appears with
// the next show() or change of index. Computations read these models on worker threads, so they
// must not be replaced while one runs.
void gwClearAlignerDrawPolylineInterface::setModels(unsigned jaw, std::vector<editMeshNode> models, unsigned shown,
                                                    std::vector<std::vector<point>> margins)
{
    // Keeps the index inside the two-element arrays: odd numbers mean the lower jaw, even ones the
    // upper.
    jaw &= 1u;
    models_[jaw] = std::move(models);
    margins_[jaw] = std::move(margins);
    crownSet = jaw == 1 ? workSheet::LOWER_CROWN : workSheet::UPPER_CROWN;
    // The index is clamped to the last model: 9 with five models becomes 4. The empty list is
    // handled apart, because size() - 1 would wrap round there.
    showIndex[jaw] = models_[jaw].empty() ? 0u : std::min<unsigned>(shown, unsigned(models_[jaw].size() - 1));
}

// The steps depend on one another. The model is built first, the direction is derived from it and
// the margins, the trim line and the seed need that direction, and the view is bound once the mesh
// to be picked is in place.
void gwClearAlignerDrawPolylineInterface::show()
{
    gwDisplaySG::show();
    clearAlignerDescriptor* w = working();
    clearAlignerDescriptor* t = target();
    if (w == nullptr || t == nullptr || toolbox_ == nullptr) {
        std::puts("gwClearAlignerDrawPolylineInterface::show no descriptor to edit");
        return;
    }
    // The legend: six undercut angles, the largest first.
    legendThresholds.clear();
    legendColours.clear();
    const CORE::color base = CORE::color(40, 90, 255, 255);
    MESH::ALGO::MEASUREMENT::distance::getColor(legendMaximum, 0.0f, base, legendThresholds, legendColours, 90);
    // The colours alone are turned round; the thresholds stay as they come. After this colour i
    // belongs to threshold i, which setDirection() relies on.
    std::reverse(legendColours.begin(), legendColours.end());
    for (std::size_t i = 0; i < 6 && i < legendThresholds.size(); ++i) {
        legendPanels_[i]->setColorNormal(legendColours[i]);
        char number[32];
        // %g drops trailing zeros, so 15.0 is shown as "15" and 7.5 as "7.5".
        std::snprintf(number, sizeof number, "%g", double(legendThresholds[i]));
        legendLabels_[i]->setCaption(GUI::widen(number) + u" \u00b0", true);
    }

    std::vector<wstring> files;
    // Copies from the target into the working descriptor, so that leaving the page without Next
    // leaves the target as it was. The list of files the call fills is not needed here.
    t->cloneTo(w, files, false);
    const unsigned jaw = currentJaw();
    // Has to come before the direction and the trim line below, since both are worked out on
    // trimLineMesh.
    rebuildTrimLineMesh();
    // A direction of the arch itself where none is stored: across its crown
    // margins, the Part's default where the margins span no plane.
    if (w->Direction == point(0.0f, 0.0f, 0.0f)) {
        // The zero vector is the mark for "no direction stored"; a stored direction, whatever its
        // length, is left alone.
        const point fallback = defaultInsertionDirection(jaw);
        w->Direction = margins_[jaw].empty() || trimLineMesh.fn() == 0
                           ? fallback
                           : insertionDirectionOf(trimLineMesh, margins_[jaw], fallback);
    }
    thickness().setValue(w->Thickness.cV(), true);
    offsetFromModel().setValue(w->OffsetFromModel.cV(), true);
    offsetAuxGeom().setValue(w->OffsetAuxGeom.cV(), true);
    milling().setValue(w->Milling.cV(), true);
    removeUndercuts_->setChecked(w->RemoveUndercuts.cV());
    // A stored quality outside the three items is brought to the nearest one: -1 becomes 0 and 7
    // becomes 2.
    quality_->setItemSelect(std::clamp(w->Quality, 0, 2), true);

    // A first trim line along the gingiva border where none is stored.
    if (w->TrimLine.controlPoints.empty() && trimLineMesh.fn() > 0 && !margins_[jaw].empty())
        w->TrimLine = proposeTrimLine(trimLineMesh, w->Direction, margins_[jaw]);
    // The modifier knows one mesh, the shown model, so the points must refer to mesh 0 whatever
    // index they were stored with.
    w->TrimLine.setMeshIndexToAllCP(0);
    // The history starts anew with the line as shown, proposed or stored. Undo cannot go back past
    // this entry into the line of an earlier visit.
    history.clear();
    history.record(w->TrimLine);
    if (w->SeedLine.controlPoints.empty())
        findSeed();

    // The view on the model.
    const MESH::meshBox box = boxOf(trimLineMesh);
    // With no model to show the box is empty and the view keeps its present position.
    if (!box.isEmpty() && getSceneView() != nullptr) {
        const point centre = (box.min + box.max) * 0.5f;
        const float d = (box.max - box.min).length();
        // Seen from the occlusal side: from below for the upper jaw. The
        // orbit stands along the arch's own vertical (from the lower arch
        // towards the upper one), which the insertion direction gives in
        // whichever frame the case's arches are.
        const point onto = w->Direction.lengthSquared() > 0.0f ? w->Direction : defaultInsertionDirection(jaw);
        // The lower arch's insertion direction is reversed so that both arches share one vertical:
        // an upper direction of (0, 0, 1) and a lower one of (0, 0, -1) both give (0, 0, 1).
        getSceneView()->vertical = orbitVerticalOf(jaw == 0 ? onto : onto * -1.0f);
        getSceneView()->yaw = 0.0f;
        getSceneView()->pitch = jaw == 0 ? -0.9f : 0.9f;
        getSceneView()->frame(centre, d * 0.5f);
        // Pick radius and handles grow with the model's diagonal d, as d/64 and d/128. A diagonal
        // of 64 gives 1.0 and 0.5; at 20 the radius would be 0.31 and is raised to 0.5, so that
        // small models can still be picked.
        trimLineModifier.pickRadius = std::max(0.5f, d / 128.0f * 2.0f);
        trimLineModifier.handleSize = d / 128.0f;
    }
    seedPicking = false;
    refreshLines();
    // Colours the undercuts and places both arrows for the direction settled above; the seed has
    // to be known by now for its arrow.
    setDirection(w->Direction);
    bindView();
    setGuiLanguage();
    showHelp();
}

void gwClearAlignerDrawPolylineInterface::showHelp()
{
    if (help == nullptr || toolbox_ == nullptr)
        return;
    // The box stands at the end of the page's own column (never over the
    // window's menus); there is no help picture in this build, and its
    // one line (labels do not wrap) says how the line is drawn.
    help->addVisibleState(myState);
    help->setGuiLanguage(0.0f, text(std::size_t(helpTitleText)), text(std::size_t(helpText)), false);
    help->showDescription(true);
    // The box is moved just once; on later visits it already hangs in the toolbox and is left
    // there.
    if (GUI::widget* box = getGui()->getWidget("gToolboxHelp_gHelpBox"); box != nullptr && box->getParent() != toolbox_)
        COMMON::adoptWidget(toolbox_, box);
    help->followState(myState);
}

// Builds the scene for the shown model from nothing. The scene is given the addresses of
// trimLineMesh and storedShell, so it is cleared before those meshes are emptied and filled again.
void gwClearAlignerDrawPolylineInterface::rebuildTrimLineMesh()
{
    const unsigned jaw = currentJaw();
    scene.clear();
    trimLineMesh.clear();
    storedShell.clear();
    const std::size_t shown = shownModel();
    // With no such model the page is left with an empty scene and empty meshes; the other methods
    // test fn() for this.
    if (shown >= models_[jaw].size())
        return;
    // A copy, because setDirection() paints its vertex colours. The jobs are filled from models_,
    // which the painting does not reach.
    trimLineMesh = models_[jaw][shown];
    trimLineMesh.getEditMesh()->computeNormals(true);
    // Known now, before the undercut colours mark layer 1 as set.
    ownColours_ = trimLineMesh.getEditMesh()->hasVC() &&
                  trimLineMesh.getEditMesh()->getVertexColorLayer() == MESH::editMesh::VERTEX_COLOR_LAYER_0;
    const auto set = jaw == 1 ? workSheet::LOWER_CROWN : workSheet::UPPER_CROWN;
    scene.addModelFromMesh(COMMON::displaySG::MESH_MODEL, set, 0, &trimLineMesh, 0, 0);
    // The shell stored for this model, drawn over it.
    if (clearAlignerDescriptor* t = target(); t != nullptr && shown < t->models.meshes.size() &&
                                               t->models.meshes[shown].fn() > 0) {
        storedShell = t->models.meshes[shown];
        storedShell.getEditMesh()->computeNormals(true);
        RENDERING::invalidateMeshRenderData(&storedShell);
        scene.addModelFromMesh(COMMON::displaySG::MESH_ALIGNER, set, 0, &storedShell, 0, 0);
    }
    // An optional hook through which further models enter the scene. The scene was cleared above,
    // so the hook has to add its models again each time.
    if (fillScene)
        fillScene(scene, jaw);
    applyMaskRender();
    // The modifier's list is renewed so that the shown model is its mesh 0, the index the control
    // points carry.
    trimLineModifier.clearMeshes();
    trimLineModifier.addMesh(&trimLineMesh);
    if (boundView_ != nullptr) {
        // Removed before it is added, so that the view does not list the same mesh twice after a
        // rebuild.
        boundView_->removePickable(&trimLineMesh);
        boundView_->addPickable(&trimLineMesh);
    }
}

// Turns the page's list of model types into a bit mask. An empty list means the page asks for no
// special view, and the scene's display mode is left alone.
void gwClearAlignerDrawPolylineInterface::applyMaskRender()
{
    std::vector<std::uint32_t> types;
    makeMaskRender(types);
    if (types.empty())
        return;
    // The computed shell's bit is set from the start, so it is shown whatever the list says. The
    // types 0, 1 and 13, for example, add 1, 2 and 8192. Types beyond the known count are dropped,
    // which keeps the shift in range.
    int mask = 1 << COMMON::displaySG::MESH_ALIGNER;
    for (std::uint32_t t : types)
        if (t < COMMON::displaySG::MESH_TYPE_COUNT)
            mask |= 1 << t;
    scene.onShowModelMode(mask);
}

void gwClearAlignerDrawPolylineInterface::onShowIndexChange(unsigned int index, workSheet::CROWN_SET set)
{
    // Whatever is not the lower crown set counts as the upper jaw.
    const unsigned jaw = set == workSheet::LOWER_CROWN ? 1u : 0u;
    // Index and jaw are stored before the rebuild, which picks the model by them. The trim line
    // keeps its points and is drawn on the newly shown model.
    showIndex[jaw] = index;
    crownSet = set;
    rebuildTrimLineMesh();
    if (clearAlignerDescriptor* w = working()) {
        w->TrimLine.setMeshIndexToAllCP(0);
        refreshLines();
        setDirection(w->Direction);
    }
}

// Brings the page in line with an insertion direction: labels, undercut colours, both arrows and
// the drawn lines. It does not store the direction; callers set it in the working descriptor. The
// angles below assume a vector of unit length.
void gwClearAlignerDrawPolylineInterface::setDirection(point& direction)
{
    const directionLabels labels = labelsOf(direction);
    if (directionLabels_[0] != nullptr) {
        directionLabels_[0]->setCaption(labels.x, true);
        directionLabels_[1]->setCaption(labels.y, true);
        directionLabels_[2]->setCaption(labels.z, true);
    }
    // Undercuts: a surface that faces the base side of the insertion is
    // hidden from the aligner going on; the steeper, the further up the
    // legend. Surfaces the aligner meets keep their colour.
    MESH::meshBox box;
    // The legend is filled in show(), so without it or without a model the colouring is skipped,
    // the box stays empty and the direction arrow is left as it was.
    if (trimLineMesh.fn() > 0 && !legendThresholds.empty()) {
        MESH::editMesh& m = *trimLineMesh.getEditMesh();
        m.computeNormals(true);
        // The model's own colours stay in layer 0 through every change of
        // direction: surfaces the aligner meets show them again.
        const bool ownColours = ownColours_;
        for (ulong32 v = 0; v < m.vn(); ++v) {
            // Between unit vectors this is the cosine of the angle from the normal to the
            // direction. The clamp catches rounding slightly beyond 1, for which asin would give
            // NaN.
            const float along = std::clamp(m.vNor(v).dot(direction), -1.0f, 1.0f);
            // (Walls within a degree of the direction count as straight.)
            const float degrees = along > 0 ? std::asin(along) * 57.29578f : 0.0f;
            // asin turns the product into the lean past a wall parallel to the direction: 0.5
            // gives 30 degrees, while 0.01 gives 0.57 and counts as straight. A result of 0
            // matches no colour below, even where the lowest threshold is 0.
            const float angle = degrees > 1.0f ? degrees : 0.0f;
            // Layer 1 is rewritten in full for each direction, starting from the base colour, so
            // that colours of an earlier direction do not remain.
            auto& col = m.vCol(v, MESH::editMesh::VERTEX_COLOR_LAYER_1);
            if (ownColours)
                col = m.vCol(v, MESH::editMesh::VERTEX_COLOR_LAYER_0);
            else
                col.r = 235, col.g = 230, col.b = 220, col.a = 255;
            // Thresholds run from the largest angle down.
            for (std::size_t i = 0; i < legendThresholds.size(); ++i)
                if (angle > 0 && angle >= legendThresholds[i]) {
                    // The first threshold reached wins, and as they fall, that is the largest one.
                    // With thresholds 30, 20 and 10, an angle of 24 passes over 30 and takes the
                    // colour of 20; without the break it would end with that of 10.
                    const CORE::color& c = legendColours[i];
                    col.r = c.r, col.g = c.g, col.b = c.b, col.a = c.a;
                    break;
                }
        }
        // The colours were changed in place, so the layer is selected and the mesh's render data
        // are marked out of date; otherwise the old colours could stay on the screen.
        m.setVertexColorLayer(MESH::editMesh::VERTEX_COLOR_LAYER_1);
        m.setVertexColorsAreUpdatedFlag(true);
        // The colours replace the surface colour of the model.
        trimLineMesh.getMeshMaterial()->colorMaterial.set(RENDERING::RENDERSTATE::COLOR_MATERIAL_AMBIENT_AND_DIFFUSE,
                                                          RENDERING::RENDERSTATE::FACE_FRONT_AND_BACK);
        m.invalidateSurfaceRenderFlags();
        RENDERING::invalidateMeshRenderData(&trimLineMesh);
        box = boxOf(trimLineMesh);
    }
    if (!box.isEmpty()) {
        const point centre = (box.min + box.max) * 0.5f;
        const float radius = (box.max - box.min).length() * 0.5f;
        // The arrow stands on the sphere round the bounding box, on the side the direction comes
        // from, and is 0.45 of the radius long. A radius of 40 puts it 40 before the centre with a
        // length of 18.
        directionArrow.position = centre - direction * radius;
        directionArrow.direction = direction;
        directionArrow.length = radius * 0.75f * 0.6f;
    }
    // The seed stays where it is; its arrow is made again because it depends on the direction.
    if (clearAlignerDescriptor* w = working(); w != nullptr && !w->SeedLine.controlPoints.empty())
        seedArrow = seedArrowOf(w->SeedLine.controlPoints.front().position, direction);
    refreshLines();
}

// Takes the present view as the insertion direction. The history holds trim lines and no
// directions, so Undo does not bring the former direction back.
void gwClearAlignerDrawPolylineInterface::onSetCurrentDirection(const SYSTEM::INPUT::inputEvent*)
{
    clearAlignerDescriptor* w = working();
    GUI::sceneView* view = getSceneView();
    if (w == nullptr || view == nullptr)
        return;
    // The line of sight of the view: from the eye to the centre.
    w->Direction = view->eyeDirection() * -1.0f;
    point shown = w->Direction;
    setDirection(shown);
}

// Proposes a seed on the shown model. The old one is dropped first, so where no face is found the
// seed line stays empty. The arrow is worked out but not drawn; refreshLines() does that.
void gwClearAlignerDrawPolylineInterface::findSeed()
{
    clearAlignerDescriptor* w = working();
    if (w == nullptr)
        return;
    w->SeedLine.controlPoints.clear();
    // The occlusal top along the direction where one is set, else the
    // lowest (upper arch) or highest face in y.
    const unsigned face = w->Direction == point(0.0f, 0.0f, 0.0f)
                              ? findSeedFace(trimLineMesh, currentJaw())
                              : seedFaceOf(trimLineMesh, w->Direction);
    // ~0u is the mark for "no face".
    if (face == ~0u)
        return;
    w->SeedLine.controlPoints.push_back({seedPointOf(trimLineMesh, face), face, 0u});
    w->SeedLine.controlPoints.back().meshIndex = 0;
    seedArrow = seedArrowOf(w->SeedLine.controlPoints.front().position, w->Direction);
}

// Arms the next pick on the model to place the seed and not a trim-line point; onPick() disarms it
// again.
void gwClearAlignerDrawPolylineInterface::onPickSeed(const SYSTEM::INPUT::inputEvent*)
{
    if (!busy() && working() != nullptr)
        seedPicking = true;
}

// Puts the seed on a face of the shown model and redraws. An index beyond the faces, ~0u among
// them, is refused and the old seed stays. Like the direction, the seed is not part of the undo
// history.
bool gwClearAlignerDrawPolylineInterface::placeSeed(unsigned face, const point& at)
{
    clearAlignerDescriptor* w = working();
    if (w == nullptr || face >= trimLineMesh.fn())
        return false;
    w->SeedLine.controlPoints.clear();
    w->SeedLine.controlPoints.push_back({at, face, 0u});
    w->SeedLine.controlPoints.back().meshIndex = 0;
    seedArrow = seedArrowOf(at, w->Direction);
    refreshLines();
    return true;
}

// Redraws from the working descriptor, which is the source here: the nodes and the modifier's line
// are overwritten with it. A change made in the modifier has to pass through onModifierEdit()
// first or it is lost at this point.
void gwClearAlignerDrawPolylineInterface::refreshLines()
{
    clearAlignerDescriptor* w = working();
    std::vector<point> points;
    if (w != nullptr)
        for (const auto& c : w->TrimLine.controlPoints)
            points.push_back(c.position);
    trimLineNode_.init(points, {}, {}, true);
    // The edited copy follows the working line (its handles too).
    polyline* edited = trimLineModifier.getPolyline(0);
    if (edited != nullptr && w != nullptr) {
        *edited = w->TrimLine;
        trimLineModifier.editPolyline(0);
    }
    // Both arrows point at the model.
    std::vector<point> seed;
    // This arrow starts at the seed arrow's position and runs along its direction.
    if (w != nullptr && !w->SeedLine.controlPoints.empty())
        seed = arrowStrip(seedArrow.position, seedArrow.position + seedArrow.direction * seedArrow.length);
    seedNode_.init(seed, {}, {}, false);
    std::vector<point> arrow;
    // Here the position is the tip: with direction (0, 0, -1), position z = 40 and length 18, the
    // strip runs from z = 58 down to z = 40. A length of 0 means no direction has been placed yet,
    // and nothing is drawn.
    if (directionArrow.length > 0)
        arrow = arrowStrip(directionArrow.position - directionArrow.direction * directionArrow.length,
                           directionArrow.position);
    arrowsNode_.init(arrow, {}, {}, false);
    // The rules read these fields and not the history itself, so the counts are copied over before
    // the rules are evaluated.
    undoSize = static_cast<unsigned int>(history.undoCount());
    redoSize = static_cast<unsigned int>(history.redoCount());
    for (SYSTEM::engineBase<bool>* rule : {&undoRule_, &redoRule_}) {
        // Before widgetsEngineInit() has bound the rules there is nothing to evaluate.
        if (!rule->evaluationDelegate)
            continue;
        rule->setDirty();
        rule->evaluate();
    }
}

// Closes an edit of the trim line. The line is recorded before the refresh, because refreshLines()
// takes the undo and redo counts from the history.
void gwClearAlignerDrawPolylineInterface::workDoneDelegate()
{
    clearAlignerDescriptor* w = working();
    if (busy() || w == nullptr)
        return;
    history.record(w->TrimLine);
    refreshLines();
}

// Carries the modifier's line into the working descriptor, the opposite way to refreshLines().
// During a computation the edit is not taken over, and the next refresh puts the working line back
// into the modifier.
void gwClearAlignerDrawPolylineInterface::onModifierEdit()
{
    clearAlignerDescriptor* w = working();
    const polyline* edited = trimLineModifier.getPolyline(0);
    if (w == nullptr || edited == nullptr || busy())
        return;
    w->TrimLine = *edited;
    w->TrimLine.setMeshIndexToAllCP(0);
    workDoneDelegate();
}

bool gwClearAlignerDrawPolylineInterface::addTrimLinePoint(const MESH::EDITING::ray3f& ray)
{
    // Whether the ray met the model is read from the number of control points: unchanged means
    // nothing was added, and no history entry is made.
    const std::size_t before = trimLineModifier.getControlPointCount();
    MESH::EDITING::ray3f copy = ray;
    trimLineModifier.addControlPoint(0, 0, copy, false, true);
    if (trimLineModifier.getControlPointCount() == before)
        return false;
    onModifierEdit();
    return true;
}

// Replaces the whole line from outside; it is recorded as one edit, so a single Undo brings the
// former line back.
void gwClearAlignerDrawPolylineInterface::setTrimLine(const polyline& line)
{
    clearAlignerDescriptor* w = working();
    if (w == nullptr)
        return;
    w->TrimLine = line;
    w->TrimLine.setMeshIndexToAllCP(0);
    workDoneDelegate();
}

// Clearing is recorded like any other edit and can be undone.
void gwClearAlignerDrawPolylineInterface::onPolylineClear(const SYSTEM::INPUT::inputEvent*)
{
    clearAlignerDescriptor* w = working();
    if (w == nullptr)
        return;
    w->TrimLine.clear();
    workDoneDelegate();
}

// The history writes the earlier line straight into the working descriptor and returns false when
// there is none. The result is not recorded, since that would add a step instead of going back
// one.
void gwClearAlignerDrawPolylineInterface::onUndo(const SYSTEM::INPUT::inputEvent*)
{
    if (clearAlignerDescriptor* w = working(); w != nullptr && history.undo(w->TrimLine))
        refreshLines();
}

void gwClearAlignerDrawPolylineInterface::onRedo(const SYSTEM::INPUT::inputEvent*)
{
    if (clearAlignerDescriptor* w = working(); w != nullptr && history.redo(w->TrimLine))
        refreshLines();
}

// Handles a click in the view. Clicks from another view, during a computation or on a mesh other
// than the shown model are ignored.
void gwClearAlignerDrawPolylineInterface::onPick(GUI::sceneView* view)
{
    if (view == nullptr || view != boundView_ || busy() || view->pickedMesh != &trimLineMesh)
        return;
    if (seedPicking) {
        // Cleared before the seed is placed, so the request covers one pick, and the next click
        // adds a trim-line point again.
        seedPicking = false;
        placeSeed(view->pickedFace, view->pickedPoint);
        return;
    }
    // A ray down onto the picked point from the eye's side.
    const point sight = view->eyeDirection() * -1.0f;
    // The ray starts 10 units on the eye's side of the point: a point at z = 5 seen along (0, 0,
    // -1) gives an origin at z = 15. That way it meets the surface from the side the user sees.
    MESH::EDITING::ray3f r = makeRay(view->pickedPoint - sight * 10.0f, sight);
    addTrimLinePoint(r);
}

// Does nothing when the same view is already bound, so repeated calls are harmless; on a change of
// view the former one is released first.
void gwClearAlignerDrawPolylineInterface::bindView()
{
    GUI::sceneView* view = getSceneView();
    if (view == nullptr || view == boundView_)
        return;
    unbindView();
    boundView_ = view;
    trimLineModifier.connect(&view->root(), false);
    view->setManipulator(&trimLineModifier);
    view->pickCallback = pickHook_;
    view->addPickable(&trimLineMesh);
}

// Gives the view back; without a bound view it does nothing.
void gwClearAlignerDrawPolylineInterface::unbindView()
{
    if (boundView_ == nullptr)
        return;
    trimLineModifier.disconnect();
    // The manipulator and the callback are removed just when the callback is still this page's.
    // Another page may have bound the view in the meantime, and its handlers must stay.
    if (boundView_->pickCallback == pickHook_) {
        boundView_->setManipulator(nullptr);
        boundView_->pickCallback = {};
    }
    // The view was given the address of this page's mesh, so it is taken out whoever holds the
    // callback now.
    boundView_->removePickable(&trimLineMesh);
    // The other pages orbit about +z.
    boundView_->vertical = point(0.0f, 0.0f, 1.0f);
    boundView_ = nullptr;
}

void gwClearAlignerDrawPolylineInterface::onLastMileRender()
{
    // The lines are edited only while nothing is busy and the page is shown.
    const bool editable = !busy() && isShownOnScreen();
    // Set again at each render, so that editing follows the busy flag and the visibility without
    // further notification. Leaving the page is noticed here too: once it is off the screen the
    // view is released.
    trimLineModifier.allowAdd = editable;
    trimLineModifier.allowMove = editable;
    if (!isShownOnScreen())
        unbindView();
}

// Empties the page for a new case. The models and margins from setModels() stay, and so does the
// working descriptor, which belongs to the container.
void gwClearAlignerDrawPolylineInterface::onNew()
{
    unbindView();
    gwDisplaySG::onNew();
    trimLineMesh.clear();
    storedShell.clear();
    trimLineModifier.clearMeshes();
    // The line is emptied but stays in the modifier, since getPolyline(0) must go on finding it.
    if (polyline* edited = trimLineModifier.getPolyline(0))
        edited->clear();
    history.clear();
    undoSize = 0u;
    redoSize = 0u;
    directionArrow = {};
    seedArrow = {};
    for (gSetValue& v : values_)
        v.onNew();
    trimLineNode_.init({}, {}, {}, true);
    seedNode_.init({}, {}, {}, false);
    arrowsNode_.init({}, {}, {}, false);
}

// Gathers the page's state into a descriptor: numbers and choices from the widgets, direction and
// lines from the working descriptor. Without a working descriptor the geometry in d is left as it
// was.
void gwClearAlignerDrawPolylineInterface::copyPageInto(clearAlignerDescriptorInterface& d) const
{
    const clearAlignerDescriptor* w = working();
    d.Thickness = values_[0].getValue();
    if (w != nullptr) {
        d.Direction = w->Direction;
        d.TrimLine = w->TrimLine;
        d.SeedLine = w->SeedLine;
    }
    d.Milling = values_[3].getValue();
    d.OffsetFromModel = values_[1].getValue();
    d.OffsetAuxGeom = values_[2].getValue();
    // A box without a selection reports a negative index, which becomes quality 0.
    d.Quality = quality_ != nullptr ? std::max(0, quality_->getSelected()) : 0;
    d.RemoveUndercuts = removeUndercuts_ != nullptr && removeUndercuts_->isChecked();
}

// ---- the aligner page

gwClearAlignerDrawPolyline::gwClearAlignerDrawPolyline(SYSTEM::winBase* parent, CAM::trackballNode* trackball,
                                                       const std::string& name, ulong32 state)
    : gwClearAlignerDrawPolylineInterface(parent, trackball, name, state)
{
}

// The workers call back into this page and read its models and inputs, so they must end before
// members are destroyed. The retiring thread is joined too: destroying a joinable std::thread ends
// the program.
gwClearAlignerDrawPolyline::~gwClearAlignerDrawPolyline()
{
    if (dispatch_)
        dispatch_->wait();
    if (retiring_.joinable())
        retiring_.join();
    modelRule_.evaluationDelegate = {};
    modelRule_.disconnect();
}

// Adds the choice of models to the common page. The template pages call the interface's version
// directly and so keep null radio buttons, which the methods here test for.
bool gwClearAlignerDrawPolyline::widgetsInit()
{
    if (!gwClearAlignerDrawPolylineInterface::widgetsInit())
        return false;
    const std::string p = prefix();
    currentModelRadio = findWidget<GUI::radiobutton>(p + "gCurrentModel");
    allModelsRadio = findWidget<GUI::radiobutton>(p + "gAllModels");
    firstModelCheckbox = findWidget<GUI::checkbox>(p + "gFirstModel");
    secondModelCheckbox = findWidget<GUI::checkbox>(p + "gSecondModel");
    if (!reportMissing("gwClearAlignerDrawPolyline"))
        return false;
    currentModelRadio->setChecked(true);
    allModelsRadio->setChecked(false);
    widgetsEngineInit();
    setGuiLanguage();
    return true;
}

bool gwClearAlignerDrawPolyline::widgetsEngineInit()
{
    if (currentModelRadio == nullptr)
        return true;
    applicationStateManagerInterface* m = manager();
    // As in the base, the rule's delegate doubles as the mark that binding is done.
    if (m == nullptr || modelRule_.evaluationDelegate)
        return true;
    gwClearAlignerDrawPolylineInterface::widgetsEngineInit();
    using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
    modelRule_.addEntry("BUSY", static_cast<link*>(&m->busy));
    // Switching between the current and all models has to re-evaluate the rule, since the two
    // checkboxes depend on it.
    modelRule_.addEntry("ALL_MODELS", static_cast<link*>(&allModelsRadio->checked));
    modelRule_.evaluationDelegate = sharedPointer<delegate>(new SYSTEM::delegate1(
        this, SYSTEM::stubOf<&gwClearAlignerDrawPolyline::evaluateModelRules>, SYSTEM::toArgument(&modelRule_)));
    modelRule_.setDirty();
    modelRule_.evaluate();
    return true;
}

// Switches the model choices directly; the rule's own value is merely "not busy". With one model
// in the jaw just the current-model button can be enabled, and the checkboxes also need "all
// models" to be chosen.
void gwClearAlignerDrawPolyline::evaluateModelRules(SYSTEM::engineBase<bool>* rule)
{
    const bool free = !busy();
    const bool several = modelCount(currentJaw()) > 1;
    currentModelRadio->setEnabled(free);
    allModelsRadio->setEnabled(free && several);
    const bool all = free && several && allModelsRadio->isChecked();
    firstModelCheckbox->setEnabled(all);
    secondModelCheckbox->setEnabled(all);
    rule->setValue(free);
}

void gwClearAlignerDrawPolyline::setGuiLanguage()
{
    if (currentModelRadio == nullptr)
        return;
    gwClearAlignerDrawPolylineInterface::setGuiLanguage();
    currentModelRadio->setCaption(text(currentModelText), true);
    allModelsRadio->setCaption(text(allModelsText), true);
    firstModelCheckbox->setCaption(text(firstModelText), true);
    secondModelCheckbox->setCaption(text(secondModelText), true);
}

void gwClearAlignerDrawPolyline::show()
{
    // A fresh descriptor has to be in place before the base's show(), which copies the target into
    // it.
    if (gwWizardContainerClearAligner* c = owner())
        c->workingDescriptor = std::make_unique<clearAlignerDescriptor>();
    gwClearAlignerDrawPolylineInterface::show();
    if (currentModelRadio == nullptr)
        return;
    currentModelRadio->setChecked(true);
    allModelsRadio->setChecked(false);
    firstModelCheckbox->setChecked(false);
    secondModelCheckbox->setChecked(false);
    // The number of models may have changed since the last visit, and no linked field tells the
    // rule of that, so it is evaluated by hand.
    modelRule_.setDirty();
    modelRule_.evaluate();
}

void gwClearAlignerDrawPolyline::onNew()
{
    // A computation asked for by the previous case must not start in the new one.
    computeOnShow_ = false;
    gwClearAlignerDrawPolylineInterface::onNew();
    // A running computation ends first; its thread is joined, never the
    // caller's own (the end runs on the GUI thread).
    if (dispatch_ && !started_)
        retireDispatcher();
}

// Hands the finished dispatcher to a thread of its own, whose task is to destroy it. Its
// destructor waits for its threads, and the GUI thread should not stand still for that.
void gwClearAlignerDrawPolyline::retireDispatcher()
{
    // Assigning to a std::thread that is still joinable ends the program, so the previous one is
    // joined first; at most one is retiring at a time.
    if (retiring_.joinable())
        retiring_.join();
    if (!dispatch_)
        return;
    // Its own threads have ended (or end in its destructor, which waits).
    retiring_ = std::thread([ended = std::move(dispatch_)]() mutable { ended.reset(); });
}

// Checks the line, writes the page into the target and starts the computation. With a line that is
// too short the user gets a message and the target stays unchanged.
void gwClearAlignerDrawPolyline::onNext(const SYSTEM::INPUT::inputEvent*)
{
    clearAlignerDescriptor* w = working();
    clearAlignerDescriptor* t = target();
    applicationInterface* app = frameworkApplication();
    if (w == nullptr || t == nullptr || busy())
        return;
    if (!trimLineComputable(*w)) {
        SYSTEM::winBase::messageBox(app != nullptr ? wstring(app->getCaption()) : wstring(),
                                    text(std::size_t(shortTrimLineText)),
                                    GUI::MB::OK | GUI::MB::ICONINFORMATION);
        return;
    }
    copyPageInto(*t);
    // A choice counts just when its widget is also enabled: a mark left standing while the jaw has
    // a single model is ignored. The checkboxes are found together with the radio buttons, so
    // testing one pointer is enough.
    const bool all = allModelsRadio != nullptr && allModelsRadio->isChecked() && allModelsRadio->isEnabled();
    const bool first = all && firstModelCheckbox->isChecked() && firstModelCheckbox->isEnabled();
    const bool second = all && secondModelCheckbox->isChecked() && secondModelCheckbox->isEnabled();
    computeAligner(t, all, first, second);
}

// Freezes the inputs, starts the workers and returns at once; poll() picks up the end. It refuses
// to start while a computation is running.
void gwClearAlignerDrawPolyline::computeAligner(const clearAlignerDescriptor* descriptor, bool allModels,
                                                bool includeFirst, bool includeSecond)
{
    applicationStateManagerInterface* m = manager();
    if (descriptor == nullptr || m == nullptr || isComputing())
        return;
    m->progress.setValue(1.0f);
    // Set before the inputs are gathered, so that the edits which test it are held back from here
    // on.
    m->busy = true;
    // The jaw is fixed for the whole run, since the workers read it long after this call and the
    // page's current jaw may change.
    jobJaw_ = currentJaw();
    // The descriptor receives the results in finishComputation(), so it has to live until then.
    storeTarget_ = const_cast<clearAlignerDescriptor*>(descriptor);
    std::vector<wstring> files;
    // Reset first so that no value of an earlier run remains. The qualified call below bypasses an
    // override in a template's descriptor and copies just the common part.
    jobParameters_ = clearAlignerDescriptor();
    // The parameters alone: a template kind's record is of another class.
    descriptor->clearAlignerDescriptorInterface::cloneTo(&jobParameters_, files);
    // Collected on the calling thread before the start: the scene is not read by the workers, and
    // the bracket page also settles alignerType in this call.
    jobInputs_ = collectSceneInputs();
    const std::size_t count = modelCount(jobJaw_);
    const auto plan = planAlignerJobs(count, shownModel(), allModels, includeFirst, includeSecond);
    failures_.clear();
    // The dispatcher of the last run is let go before its place is taken by a new one.
    retireDispatcher();
    dispatch_ = std::make_unique<alignerDispatch>(slots);
    // Each job's inputs are made on its worker, from the page's own copies.
    started_ = dispatch_->start(
        plan, count,
        [this](alignerConstructionType& job, SYSTEM::callBack* progress) {
            // Runs on a worker. A job that got no mesh of its own has nothing to be computed on,
            // so no scene inputs are added to it either.
            fillClearAlignerStruct(std::size_t(job.modelIndex), jobParameters_, job, progress);
            if (!job.ownedMeshes.empty())
                fill_addFlag(job, jobInputs_);
        },
        &m->progress);
    if (!started_) {
        // If nothing was started, no end will be polled either; without this the page would stay
        // busy for good.
        m->busy = false;
        dispatch_.reset();
    }
}

// Called on the workers, which only read models_ here. An index beyond the list leaves the job
// without meshes.
void gwClearAlignerDrawPolyline::fillClearAlignerStruct(std::size_t model, const clearAlignerDescriptor& descriptor,
                                                        alignerConstructionType& job, SYSTEM::callBack* progress)
{
    if (model >= models_[jobJaw_].size())
        return;
    fillAlignerJob(job, models_[jobJaw_][model], descriptor, alignerType, progress);
}

// Adds the scene's further models to a job. An empty mesh is passed over in all the lists, so that
// they stay in step.
void gwClearAlignerDrawPolyline::fill_addFlag(alignerConstructionType& job, const std::vector<sceneInput>& inputs)
{
    for (const sceneInput& in : inputs) {
        if (in.mesh.fn() == 0)
            continue;
        // Each job gets its own copy, because the vertices are moved in place below and several
        // jobs may use the same inputs. The copy is entered in the job's ownedMeshes at once.
        auto* copy = new editMeshNode(in.mesh);
        job.ownedMeshes.push_back(copy);
        MESH::editMesh& m = *copy->getEditMesh();
        // The positions are moved first; normals and the face tree are derived from them and would
        // be wrong if made before.
        for (ulong32 v = 0; v < m.vn(); ++v)
            m.vPos(v) = in.transform.transformPoint(m.vPos(v));
        m.computeNormals(true);
        if (in.faceTree)
            copy->computeFABBTree(40);
        // The three lists are parallel: mesh, type word and direction of one input stand at the
        // same index, so they are extended together.
        job.aligner.inputMeshes.push_back(copy);
        job.aligner.inputTypes.push_back(in.typeWord);
        job.aligner.directions.push_back(in.direction);
    }
}

bool gwClearAlignerDrawPolyline::update()
{
    const bool result = gwClearAlignerDrawPolylineInterface::update();
    poll();
    return result;
}

// Called on each update. An ended computation is finished first, so a waiting one can start in the
// same call.
void gwClearAlignerDrawPolyline::poll()
{
    if (isComputing() && dispatch_->finished())
        finishComputation();
    if (computeOnShow_ && !isComputing()) {
        // Cleared before the call, so that a line refused as too short brings one message and not
        // one at each update.
        computeOnShow_ = false;
        onNext(nullptr);
    }
}

// Shows a template page with a descriptor of its own class. It calls the interface's show() and
// not the aligner page's, which would put a plain descriptor in place of the fresh one.
void gwClearAlignerDrawPolyline::showTemplatePage(std::unique_ptr<clearAlignerDescriptor> fresh)
{
    if (gwWizardContainerClearAligner* c = owner())
        c->workingDescriptor = std::move(fresh);
    // A first template has no line yet: the page proposes one and waits
    // for Next; a stored line (even a short one, which is refused) starts
    // the computation.
    const clearAlignerDescriptor* t = target();
    // The target is asked and not the working copy, because show() writes its proposed line into
    // the working copy.
    computeOnShow_ = t != nullptr && !t->TrimLine.controlPoints.empty();
    gwClearAlignerDrawPolylineInterface::show();
    if (working() == nullptr || toolbox_ == nullptr)
        computeOnShow_ = false;
}

// The template pages' version of Next, computing the shown model alone. copyOwn fills in the
// fields that a template's record has beyond the common ones, and may be empty.
void gwClearAlignerDrawPolyline::computeTemplate(const std::function<void(clearAlignerDescriptor&)>& copyOwn)
{
    clearAlignerDescriptor* w = working();
    clearAlignerDescriptor* t = target();
    applicationInterface* app = frameworkApplication();
    if (w == nullptr || t == nullptr || busy())
        return;
    if (!trimLineComputable(*w)) {
        SYSTEM::winBase::messageBox(app != nullptr ? wstring(app->getCaption()) : wstring(),
                                    text(std::size_t(shortTrimLineText)),
                                    GUI::MB::OK | GUI::MB::ICONINFORMATION);
        return;
    }
    copyPageInto(*t);
    if (copyOwn)
        copyOwn(*t);
    // Switched off at once and not at the next render, so that no handle is moved in between.
    trimLineModifier.allowAdd = false;
    trimLineModifier.allowMove = false;
    computeAligner(t, false, false, false);
}

// Ends a run on the GUI thread: collects failures, stores or reports, resets the container and
// releases the busy flag.
void gwClearAlignerDrawPolyline::finishComputation()
{
    // The dispatcher thread ends right after its last job: joined here.
    dispatch_->wait();
    // Cleared before the container is reset below, since onNew() retires the dispatcher just when
    // no run is marked as started.
    started_ = false;
    applicationInterface* app = frameworkApplication();
    failures_ = dispatch_->failures();
    // A job that could not run at all (the direction is missing) counts as
    // not computed.
    for (std::size_t j = 0; j < dispatch_->jobs().size(); ++j) {
        // Catches a job that was not skipped and reports result code 0, yet left an empty mesh at
        // its model's index. Without this entry the run would count as a success and the empty
        // result would be stored.
        const alignerConstructionType& job = dispatch_->jobs()[j];
        if (!job.skip && job.aligner.resultCode == 0 && dispatch_->results().meshes.size() > std::size_t(job.modelIndex) &&
            dispatch_->results().meshes[std::size_t(job.modelIndex)].fn() == 0)
            failures_.push_back({j, failureTextOf(4), "nothing was computed"});
    }
    // The entries added above stand at the end; sorting puts the report back in the order of the
    // jobs.
    std::sort(failures_.begin(), failures_.end(),
              [](const alignerFailure& a, const alignerFailure& b) { return a.job < b.job; });
    const wstring caption = app != nullptr ? wstring(app->getCaption()) : wstring();
    // The run is stored as a whole or not at all: a single failure leaves the shells already in
    // the target as they were. The busy flag is still set while the message is open.
    if (!failures_.empty()) {
        const wstring report =
            alignerDispatch::report(failures_, [](int n) { return text(std::size_t(n)); });
        SYSTEM::winBase::messageBox(caption, report, GUI::MB::OK | GUI::MB::ICONINFORMATION);
    } else if (storeTarget_ != nullptr) {
        std::vector<wstring> replaced;
        dispatch_->storeInto(*storeTarget_, replaced);
        if (onStored)
            onStored(replaced);
    }
    // The pointer is dropped with the end of the run, as the descriptor is not owned here.
    storeTarget_ = nullptr;
    // The reset can reach this page's onNew(), which moves dispatch_ away. The dispatcher must
    // therefore not be used after this point.
    if (gwWizardContainerClearAligner* c = owner())
        c->onNew();
    if (applicationStateManagerInterface* m = manager()) {
        // Released last, so that the inputs come back after results and page are settled.
        m->busy = false;
        m->changeNextLoopTo(ulong32(0));
    }
}

// ---- the template pages

namespace {

using sceneInput = gwClearAlignerDrawPolyline::sceneInput;

// The scene's models of one type on a jaw whose meshes have faces.
std::vector<const COMMON::displaySG::modelType*> modelsOf(const COMMON::displaySG& scene, std::uint32_t type,
                                                          workSheet::CROWN_SET jaw)
{
    // The result points into the scene and follows its order; it is valid until the scene is next
    // cleared or rebuilt.
    std::vector<const COMMON::displaySG::modelType*> out;
    const auto t = static_cast<COMMON::displaySG::meshType>(type);
    for (std::size_t i = 0; i < scene.getSize(t, jaw); ++i)
        if (const auto* m = scene.getModelData(t, jaw, i); m != nullptr && m->mesh != nullptr && m->mesh->fn() > 0)
            out.push_back(m);
    return out;
}

// Takes copies of mesh and transform, so that the input stays the same for the workers whatever
// happens to the scene afterwards.
sceneInput inputOf(const COMMON::displaySG::modelType& m, std::uint64_t typeWord, bool faceTree)
{
    sceneInput in;
    in.mesh = *m.mesh;
    in.transform = m.transform.cV();
    in.direction = m.direction;
    in.typeWord = typeWord;
    in.faceTree = faceTree;
    return in;
}

// The template pages have no model choice: they compute the shown model.
void hideModelChoice(gwClearAlignerDrawPolylineInterface& page, GUI::guiController* gui)
{
    if (gui == nullptr)
        return;
    for (const char* id : {"gModels", "separator2"})
        if (GUI::widget* w = gui->getWidget(page.getName() + "_" + id))
            w->setVisible(false);
}

} // namespace

gwClearAlignerDrawPolylineBracketTemplate::gwClearAlignerDrawPolylineBracketTemplate(SYSTEM::winBase* parent,
                                                                                     CAM::trackballNode* trackball,
                                                                                     const std::string& name,
                                                                                     ulong32 state)
    : gwClearAlignerDrawPolyline(parent, trackball, name, state)
{
    // A starting value; collectSceneInputs() sets it anew before each run, according to the stored
    // choice.
    alignerType = 0;
}

gwClearAlignerDrawPolylineBracketTemplate::~gwClearAlignerDrawPolylineBracketTemplate() = default;

// Goes past the aligner page's version to the interface, so no model choice is looked up. The
// checkbox is made in code and not found in the descriptor, hence its own entry in missing_.
bool gwClearAlignerDrawPolylineBracketTemplate::widgetsInit()
{
    if (!gwClearAlignerDrawPolylineInterface::widgetsInit())
        return false;
    hideModelChoice(*this, getGui());
    leaveBracketsWindowCheckbox = getGui()->addCheckbox(prefix() + "gCheckboxLeaveBracketsWindow", toolbox_);
    if (leaveBracketsWindowCheckbox == nullptr) {
        missing_.push_back(prefix() + "gCheckboxLeaveBracketsWindow");
        return reportMissing("gwClearAlignerDrawPolylineBracketTemplate");
    }
    leaveBracketsWindowCheckbox->setChecked(false);
    bindClick<&gwClearAlignerDrawPolylineBracketTemplate::onLeaveWindowClick>(leaveBracketsWindowCheckbox, this);
    widgetsEngineInit();
    setGuiLanguage();
    return true;
}

bool gwClearAlignerDrawPolylineBracketTemplate::widgetsEngineInit()
{
    if (leaveBracketsWindowCheckbox == nullptr)
        return true;
    // This also returns true when nothing was bound for lack of a manager, which is why the busy
    // rule's delegate is tested below before the checkbox is tied to it.
    if (!gwClearAlignerDrawPolylineInterface::widgetsEngineInit())
        return false;
    // On while the program is not busy, as the other inputs.
    if (toolbox_ != nullptr && busyRule_.evaluationDelegate && !checkboxBound_) {
        checkboxBound_ = true;
        leaveBracketsWindowCheckbox->enabled.connect(&busyRule_, true);
        busyRule_.setDirty();
        busyRule_.evaluate();
    }
    return true;
}

void gwClearAlignerDrawPolylineBracketTemplate::setGuiLanguage()
{
    if (leaveBracketsWindowCheckbox == nullptr)
        return;
    // The base sets its own title on the toolbox, so this page's title has to be written after it.
    gwClearAlignerDrawPolylineInterface::setGuiLanguage();
    if (toolbox_ == nullptr)
        return;
    SYSTEM::mutex& lock = getGui()->getGuiMutexHandle();
    // The lock is released by hand before the container refreshes, so no early return may be put
    // between the two calls.
    lock.wait();
    toolbox_->setCaption(text(std::size_t(toolboxText)), true);
    leaveBracketsWindowCheckbox->setCaption(text(std::size_t(leaveWindowText)), true);
    lock.release();
    if (container != nullptr)
        container->refreshGui();
}

void gwClearAlignerDrawPolylineBracketTemplate::show()
{
    // The descriptor's class matters: a plain one has no LeaveBracketsWindow field, and the cast
    // below would give null.
    showTemplatePage(std::make_unique<clearAlignerBracketTemplateDescriptor>());
    const auto* w = dynamic_cast<const clearAlignerBracketTemplateDescriptor*>(working());
    if (w != nullptr && leaveBracketsWindowCheckbox != nullptr) {
        SYSTEM::mutex& lock = getGui()->getGuiMutexHandle();
        lock.wait();
        leaveBracketsWindowCheckbox->setChecked(w->LeaveBracketsWindow.cV());
        lock.release();
    }
    // The scene was built during the call above, when the checkbox still had its former state, so
    // the mask is applied again.
    applyMaskRender();
}

// A click changes just what is shown; the choice reaches the target on Next.
void gwClearAlignerDrawPolylineBracketTemplate::onLeaveWindowClick(const SYSTEM::INPUT::inputEvent*)
{
    applyMaskRender();
}

void gwClearAlignerDrawPolylineBracketTemplate::onNext(const SYSTEM::INPUT::inputEvent*)
{
    // The checkbox is written into the target before the computation starts, and
    // collectSceneInputs() then reads it from there. A target of another class is left without it.
    computeTemplate([this](clearAlignerDescriptor& t) {
        if (auto* b = dynamic_cast<clearAlignerBracketTemplateDescriptor*>(&t))
            b->LeaveBracketsWindow = leaveBracketsWindowCheckbox != nullptr && leaveBracketsWindowCheckbox->isChecked();
    });
}

void gwClearAlignerDrawPolylineBracketTemplate::makeMaskRender(std::vector<std::uint32_t>& types) const
{
    // Follows the checkbox and not the stored record, so the view changes as soon as it is
    // clicked.
    types = bracketTemplateRenderMask(leaveBracketsWindowCheckbox != nullptr && leaveBracketsWindowCheckbox->isChecked());
}

std::vector<sceneInput> gwClearAlignerDrawPolylineBracketTemplate::collectSceneInputs()
{
    // The type list is 13 (the brackets) either way; the setup's record
    // decides the kind.
    const auto* t = dynamic_cast<const clearAlignerBracketTemplateDescriptor*>(target());
    const bracketTemplateKind kind = bracketTemplateKindOf(t != nullptr && t->LeaveBracketsWindow.cV());
    // The workers read alignerType when they fill their jobs, so it must be settled here, before
    // the dispatcher starts.
    alignerType = kind.alignerType;
    std::vector<sceneInput> inputs;
    // The brackets ask for a face tree, which each job builds on its own moved copy.
    for (const auto* m : modelsOf(scene, 13, getCrownSet()))
        inputs.push_back(inputOf(*m, kind.bracketInput, true));
    return inputs;
}

gwClearAlignerDrawPolylineJigTemplate::gwClearAlignerDrawPolylineJigTemplate(SYSTEM::winBase* parent,
                                                                             CAM::trackballNode* trackball,
                                                                             const std::string& name, ulong32 state)
    : gwClearAlignerDrawPolyline(parent, trackball, name, state)
{
    alignerType = 2;
}

gwClearAlignerDrawPolylineJigTemplate::~gwClearAlignerDrawPolylineJigTemplate() = default;

// As on the bracket page, the interface's version is called so that the radio buttons stay null.
bool gwClearAlignerDrawPolylineJigTemplate::widgetsInit()
{
    if (!gwClearAlignerDrawPolylineInterface::widgetsInit())
        return false;
    hideModelChoice(*this, getGui());
    widgetsEngineInit();
    setGuiLanguage();
    return true;
}

bool gwClearAlignerDrawPolylineJigTemplate::widgetsEngineInit()
{
    return gwClearAlignerDrawPolylineInterface::widgetsEngineInit();
}

void gwClearAlignerDrawPolylineJigTemplate::setGuiLanguage()
{
    gwClearAlignerDrawPolylineInterface::setGuiLanguage();
    if (toolbox_ == nullptr)
        return;
    SYSTEM::mutex& lock = getGui()->getGuiMutexHandle();
    lock.wait();
    toolbox_->setCaption(text(std::size_t(toolboxText)), true);
    lock.release();
    if (container != nullptr)
        container->refreshGui();
}

void gwClearAlignerDrawPolylineJigTemplate::show()
{
    showTemplatePage(std::make_unique<clearAlignerJigTemplateDescriptor>());
}

void gwClearAlignerDrawPolylineJigTemplate::onNext(const SYSTEM::INPUT::inputEvent*) { computeTemplate({}); }

void gwClearAlignerDrawPolylineJigTemplate::makeMaskRender(std::vector<std::uint32_t>& types) const
{
    // The order does not matter, since applyMaskRender() turns the list into bits.
    types = {0, 1, 12, 17, 18, 13, 14};
}

// Sorts the jigs into a table by kind and position and lets jigTemplateInputsOf() choose from it.
// Row 0 holds type 14 and row 1 type 15, so a jig of type 15 with userData 3 lands in
// byType[1][3].
std::vector<sceneInput> gwClearAlignerDrawPolylineJigTemplate::collectSceneInputs()
{
    // Per tooth position its jig (type 14) and auxiliary jig (type 15).
    const COMMON::displaySG::modelType* byType[2][16] = {};
    bool has[2][16] = {};
    for (int k = 0; k < 2; ++k)
        for (const auto* m : modelsOf(scene, 14u + std::uint32_t(k), getCrownSet()))
            if (m->userData < 16 && byType[k][m->userData] == nullptr) {
                // The first model found for a position is kept and later ones are passed over;
                // userData of 16 or more lies outside the table and is ignored.
                byType[k][m->userData] = m;
                has[k][m->userData] = true;
            }
    std::vector<sceneInput> inputs;
    // The pointer is used without a test, so the chosen inputs must name positions marked in has;
    // those are the ones with an entry in byType. Unlike the brackets, the jigs ask for no face
    // tree.
    for (const jigTemplateInput& in : jigTemplateInputsOf(has[0], has[1]))
        inputs.push_back(inputOf(*byType[in.sceneType == 14 ? 0 : 1][in.position], in.inputType, false));
    return inputs;
}

} // namespace NUX::CLEAR_ALIGNER
