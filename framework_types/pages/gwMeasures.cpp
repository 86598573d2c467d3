/*
 * Keeps a list of measures, each a polyline, and shows them as lines in the 3D view and as rows
 * with their lengths in a tree. Points come from picks in the view, or from cutting the models
 * with a plane. Methods that change the list end in measureWorkDoneDelegate(), which redraws the
 * lines and rebuilds the rows, so that both stay in step with the list. The page holds the widgets
 * and passes its button clicks to the container, which owns the page, hooks into the view's
 * picking and supplies the models.
 */
#include "framework_types/pages/gwMeasures.h"

#include "framework_types/applicationInterface.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace {
constexpr int titleText = 9322;
constexpr int measureText = 9323;
constexpr int sectionText = 9324;
constexpr int helpText = 9325;
constexpr int noSectionText = 9326;
constexpr int positionText = 9327;

using point3f = NUX::MATH::point3<float>;
using NUX::COMMON::displaySG;
} // namespace

// ---- measuresModifier

measuresModifier::measuresModifier() = default;

measuresModifier::~measuresModifier()
{
    // Each line node leaves the root before the root itself is unlinked and the members are
    // destroyed.
    for (auto& line : lines_)
        line->disconnect();
    linesRoot_.disconnect();
}

void measuresModifier::onNew(applicationInterface*)
{
    measures_.clear();
    // With an empty list, current is 0 and points at nothing, so code that uses it as an index
    // must compare it with the list's size first.
    current = 0u;
    named_ = 0;
    sections = 0;
    measureWorkDoneDelegate();
}

void measuresModifier::setMeasuresDescription(const measuresDescription& m)
{
    measures_ = m;
    // The last measure becomes current, as after newMeasure(). The empty case is kept apart
    // because size() - 1 would wrap round.
    current = measures_.items.empty() ? 0u : static_cast<unsigned int>(measures_.items.size() - 1);
    measureWorkDoneDelegate();
}

void measuresModifier::getMeasuresDescription(measuresDescription& m) { m = measures_; }

bool measuresModifier::widgetsInit(applicationInterface*, NUX::GUI::guiController*, NUX::GUI::treeview* tree,
                                   gwAppWindowInterface*)
{
    tree_ = tree;
    measureWorkDoneDelegate();
    return tree_ != nullptr;
}

bool measuresModifier::widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui, NUX::GUI::treeview* tree,
                                   std::vector<gwAppWindowInterface*> pages)
{
    // front() needs a non-empty list, hence the null when there are no pages.
    return widgetsInit(app, gui, tree, pages.empty() ? nullptr : pages.front());
}

std::size_t measuresModifier::newMeasure()
{
    measuresDescription::measureItem item;
    // The counter only goes up until onNew() resets it, so deleting a measure does not free its
    // number: after 1 and 2 have been made and 2 deleted, the next is 3.
    item.name = gwAppWindowInterface::text(measureText) + u" " + NUX::GUI::widen(std::to_string(++named_));
    measures_.items.push_back(item);
    current = static_cast<unsigned int>(measures_.items.size() - 1);
    measureWorkDoneDelegate();
    return current.cV();
}

void measuresModifier::addPoint(const point3f& p, unsigned int face)
{
    // A point that arrives without a current measure starts one, so picking works before any
    // measure was made. newMeasure() also sets current, which the line below relies on.
    if (measures_.items.empty() || current.cV() >= measures_.items.size())
        newMeasure();
    measures_.items[current.cV()].polyline.controlPoints.emplace_back(p, face, 0u);
    measureWorkDoneDelegate();
}

bool measuresModifier::deleteMeasure()
{
    if (current.cV() >= measures_.items.size())
        return false;
    measures_.items.erase(measures_.items.begin() + current.cV());
    // After the erase the same index names the measure that followed. Only when the last one was
    // erased must it step back: with three measures and current 2, it becomes 1. Erasing the only
    // measure leaves 0 on an empty list.
    if (current.cV() > 0 && current.cV() >= measures_.items.size())
        current = current.cV() - 1;
    measureWorkDoneDelegate();
    return true;
}

// Walks the edges of each live face, finds where they cross the plane through `at` with the given
// normal, and keeps the two crossings farthest apart along `across`. The new measure is the
// straight line between them, taken over all models together, not the length of the cut's outline.
// Vertex positions are used as the mesh stores them.
bool measuresModifier::addSection(const std::vector<NUX::MESH::EDITING::editMeshNode*>& models, const point3f& at,
                                  const point3f& normal, const point3f& across)
{
    // The farthest points of the plane's cut through every face it crosses.
    float lo = FLT_MAX, hi = -FLT_MAX;
    point3f pLo, pHi;
    for (const NUX::MESH::EDITING::editMeshNode* node : models) {
        if (node == nullptr)
            continue;
        const NUX::MESH::editMesh& m = *node->getEditMesh();
        for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f))
                continue;
            const NUX::ulong32 n = m.fVNum(f);
            for (NUX::ulong32 k = 0; k < n; ++k) {
                const point3f a = m.vPos(m.fV(f, k)), b = m.vPos(m.fV(f, (k + 1) % n));
                // Signed distances from the plane, scaled by the length of `normal`. The scale
                // cancels out in the ratio below, so `normal` need not have unit length.
                const float da = (a - at).dot(normal), db = (b - at).dot(normal);
                // A corner exactly on the plane counts as the positive side. An edge lying in the
                // plane is therefore skipped, and da - db cannot be 0 below.
                if ((da < 0.0f) == (db < 0.0f))
                    continue;
                // Linear interpolation along the edge: da = 2 and db = -1 give 2 / 3, so q lies
                // two thirds of the way from a to b.
                const point3f q = a + (b - a) * (da / (da - db));
                const float s = (q - at).dot(across);
                // Two separate tests rather than an else, because the first crossing has to set
                // both ends.
                if (s < lo)
                    lo = s, pLo = q;
                if (s > hi)
                    hi = s, pHi = q;
            }
        }
    }
    // Fails when nothing was crossed, as lo and hi still hold their start values, and when all
    // crossings share one value of s, which leaves no length to measure.
    if (!(hi > lo))
        return false;
    measuresDescription::measureItem item;
    item.name = gwAppWindowInterface::text(sectionText) + u" " + NUX::GUI::widen(std::to_string(++sections));
    // Section points come from no pick: they pass 0xFFFFFFFF where addPoint() passes the picked
    // face, and 1 where it passes 0.
    item.polyline.controlPoints.emplace_back(pLo, 0xFFFFFFFFu, 1u);
    item.polyline.controlPoints.emplace_back(pHi, 0xFFFFFFFFu, 1u);
    measures_.items.push_back(item);
    current = static_cast<unsigned int>(measures_.items.size() - 1);
    measureWorkDoneDelegate();
    return true;
}

float measuresModifier::getLength(std::size_t i) const
{
    if (i >= measures_.items.size())
        return 0.0f;
    const auto& cps = measures_.items[i].polyline.controlPoints;
    float length = 0.0f;
    // Starts at the second point, so a measure with one point or none has length 0. Points
    // (0,0,0), (3,4,0) and (3,4,2) give 5 + 2 = 7.
    for (std::size_t k = 1; k < cps.size(); ++k)
        length += (cps[k].position - cps[k - 1].position).length();
    return length;
}

void measuresModifier::renderPolyline(NUX::RENDERING::renderingContext*, bool all, bool, gwAppWindowInterface*)
{
    // One line node per measure, under the lines' root; the current one is highlighted.
    while (lines_.size() > measures_.items.size()) {
        // Node i draws measure i. Nodes are dropped from the end whichever measure was deleted,
        // and the loop further down gives the remaining ones their new points.
        lines_.back()->disconnect();
        lines_.pop_back();
    }
    while (lines_.size() < measures_.items.size()) {
        lines_.push_back(std::make_unique<NUX::MESH::EDITING::polylineNode>());
        lines_.back()->connect(&linesRoot_, false);
    }
    for (std::size_t i = 0; i < measures_.items.size(); ++i) {
        if (!all && i != current.cV())
            continue;
        std::vector<point3f> points;
        for (const auto& cp : measures_.items[i].polyline.controlPoints)
            points.push_back(cp.position);
        // One flag per point, with the same value along the whole line.
        const std::vector<std::uint8_t> highlight(points.size(), i == current.cV() ? 1 : 0);
        lines_[i]->init(points, {}, highlight, false);
    }
}

void measuresModifier::measureWorkDoneDelegate()
{
    renderPolyline(nullptr, true, true, nullptr);
    if (tree_ == nullptr)
        return;
    tree_->clear();
    // The keys are the tree's row pointers, so the map must be emptied together with the tree.
    rows.clear();
    for (std::size_t i = 0; i < measures_.items.size(); ++i) {
        const NUX::wstring caption = measures_.items[i].name + u": " + NUX::COMMON::millimetreText(getLength(i));
        NUX::GUI::item* row = tree_->attachItem(nullptr, caption);
        if (row == nullptr)
            continue;
        rows[row] = i;
        NUX::SYSTEM::INPUT::inputEventDelegate d(this, NUX::SYSTEM::stubOf<&measuresModifier::onRowClick>);
        row->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
        // Rebuilding the tree loses the selection, so the row of the current measure is selected
        // again.
        if (i == current.cV())
            tree_->setItemSelect(row);
    }
}

void measuresModifier::onRowClick(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (tree_ == nullptr)
        return;
    // The row is found through the tree's selection, not through the event; the first selected row
    // known to the map wins.
    for (NUX::GUI::item* row : tree_->getSelectedItems())
        if (const auto it = rows.find(row); it != rows.end()) {
            current = static_cast<unsigned int>(it->second);
            // Only the lines are redrawn. measureWorkDoneDelegate() would clear the tree while the
            // click of one of its rows is still being handled.
            renderPolyline(nullptr, true, true, nullptr);
            return;
        }
}

// ---- gwMeasures

gwMeasures::gwMeasures(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL), name_(name)
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
}

bool gwMeasures::init() { return gwAppWindowInterface::init(); }

bool gwMeasures::widgetsInit()
{
    const std::string p = name_ + "_";
    if (!loadDescriptor("gwMeasures", p))
        return false;
    missing_.clear();
    auto* panel = findWidget<NUX::GUI::panel>(p + "gPanel");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    tree_ = findWidget<NUX::GUI::treeview>(p + "gTree");
    new_ = findWidget<NUX::GUI::button>(p + "gNew");
    delete_ = findWidget<NUX::GUI::button>(p + "gDelete");
    section_ = findWidget<NUX::GUI::button>(p + "gAddSection");
    if (!reportMissing("gwMeasures"))
        return false;
    if (!position_.widgetInit(p + "gPosition", getGui(), frameworkApplication())) {
        missing_.push_back(p + "gPosition");
        return reportMissing("gwMeasures");
    }
    NUX::COMMON::adoptWidget(panel, position_.container);
    position_.showSlider(true, true);
    // These limits bound where a section can be placed, since addSectionAtPosition() takes the
    // value as the plane's y.
    position_.minimum = -60.0f, position_.maximum = 60.0f, position_.step = 0.5f, position_.defaultValue = 0.0f;
    position_.setValue(0.0f, false);
    position_.setCaption(text(positionText));
    bindClick<&gwMeasures::onNewMeasure>(new_, this);
    bindClick<&gwMeasures::onDeleteMeasure>(delete_, this);
    bindClick<&gwMeasures::onAddSection>(section_, this);
    showInfo(text(helpText));
    return gwAppWindowInterface::widgetsInit();
}

void gwMeasures::draw() {}
void gwMeasures::show() { gwAppWindowInterface::show(); }
void gwMeasures::onLastMileRender() { ++renders; }
void gwMeasures::onUndo(const NUX::SYSTEM::INPUT::inputEvent*) {}
void gwMeasures::onRedo(const NUX::SYSTEM::INPUT::inputEvent*) {}

void gwMeasures::showInfo(const NUX::wstring& t)
{
    if (info_ != nullptr)
        info_->setCaption(t, true);
}

void gwMeasures::onNewMeasure(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (measures != nullptr)
        measures->newMeasure();
}

void gwMeasures::onDeleteMeasure(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (measures != nullptr)
        measures->deleteMeasure();
}

void gwMeasures::onAddSection(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // False means that the plane gave no section; the list is then unchanged and the label says
    // so.
    if (measures != nullptr && !measures->addSectionAtPosition())
        showInfo(text(noSectionText));
}

// ---- gwWizardContainerMeasures

gwWizardContainerMeasures::gwWizardContainerMeasures(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, "measures", trackball), winPlugin(1),
      gate_(static_cast<NUX::GUI::widget*>(static_cast<gwWizardContainer*>(this)))
{
}

gwWizardContainerMeasures::~gwWizardContainerMeasures()
{
    // Clears the callback only while it is still this container's own, so that a hook set by
    // another page survives.
    if (getSceneView() != nullptr && getSceneView()->pickCallback == pickHook_)
        getSceneView()->pickCallback = {};
    for (NUX::MESH::EDITING::editMeshNode* m : models_)
        if (getSceneView() != nullptr)
            getSceneView()->removePickable(m);
    scene_.clear();
    scene_.root().disconnect();
    // The lines' root lives in the measuresModifier base, which is destroyed after the member
    // gate_, so it has to leave the gate here.
    linesRoot().disconnect();
    gate_.disconnect();
}

bool gwWizardContainerMeasures::widgetsInit()
{
    page_ = std::make_unique<gwMeasures>(static_cast<gwWizardContainer*>(this), getTrackball(), getName() + "Page");
    page_->owner = static_cast<gwWizardContainer*>(this);
    // Set before the page's widgets are built, because the button handlers reach the list through
    // this pointer and do nothing while it is null.
    page_->measures = this;
    page_->setSceneView(getSceneView());
    if (!widgetsInitWithPage(*page_, titleText))
        return false;
    if (getSceneView() != nullptr && scene_.init(page_.get(), 0)) {
        scene_.root().disconnect();
        scene_.root().connect(&gate_, false);
        // Lines and models hang under the same gate, so both vanish together when the page is
        // hidden.
        linesRoot().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
    }
    // Made once and kept: show() installs this hook, and update() and the destructor compare the
    // view's callback with it to tell whether it is still in place.
    pickHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerMeasures::onPicked>));
    return measuresModifier::widgetsInit(frameworkApplication(), getGui(), page_->getTree(), page_.get());
}

void gwWizardContainerMeasures::setGuiLanguage() { gwWizardContainer::setGuiLanguage(); }

void gwWizardContainerMeasures::show()
{
    gwWizardContainer::show();
    if (getSceneView() != nullptr)
        getSceneView()->pickCallback = pickHook_;
}

bool gwWizardContainerMeasures::update()
{
    // The view has a single callback that other code can replace, so it is taken back here while
    // the page is visible.
    if (getSceneView() != nullptr && gate_.isPageShown() && getSceneView()->pickCallback != pickHook_)
        getSceneView()->pickCallback = pickHook_;
    return gwWizardContainer::update();
}

void gwWizardContainerMeasures::onNew()
{
    gwWizardContainer::onNew();
    measuresModifier::onNew(frameworkApplication());
}

void gwWizardContainerMeasures::onPrev(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onPrev(e); }
void gwWizardContainerMeasures::onNext(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onNext(e); }
void gwWizardContainerMeasures::onCancel(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onCancel(e); }
void gwWizardContainerMeasures::render(NUX::RENDERING::renderingContext* context) { gwWizardContainer::render(context); }
void gwWizardContainerMeasures::onChangeTab(const NUX::SYSTEM::INPUT::inputEvent*) { measureWorkDoneDelegate(); }

void gwWizardContainerMeasures::measureWorkDoneDelegate()
{
    measuresModifier::measureWorkDoneDelegate();
    // page_ is null until widgetsInit() has created it, and the list may be empty. The label
    // counts from one: current 0 is shown as 1.
    if (page_ != nullptr && getCurrent() < getMeasureCount())
        page_->showInfo(text(measureText) + u" " + NUX::GUI::widen(std::to_string(getCurrent() + 1)) + u": " +
                        NUX::COMMON::millimetreText(getLength(getCurrent())));
}

// Keeps plain pointers, so the models must stay alive until the next call replaces them or the
// container is destroyed.
void gwWizardContainerMeasures::setModels(const std::vector<NUX::MESH::EDITING::editMeshNode*>& models)
{
    // The old models leave the view's pick list first, while models_ still tells which ones they
    // are.
    for (NUX::MESH::EDITING::editMeshNode* m : models_)
        if (getSceneView() != nullptr)
            getSceneView()->removePickable(m);
    clearModelsData();
    scene_.clear();
    models_.clear();
    for (NUX::MESH::EDITING::editMeshNode* m : models) {
        if (m == nullptr)
            continue;
        auto* data = buildModelData(true, false);
        data->mesh = m;
        addModelData(data, 0, false);
        models_.push_back(m);
        // The list's present size serves as the index, so models land at 0, 1, 2 and so on, and
        // skipped null entries leave no gap.
        scene_.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, scene_.getSize(displaySG::MESH_MODEL, workSheet::UPPER_CROWN), m, 0, 0);
        if (getSceneView() != nullptr)
            getSceneView()->addPickable(m);
    }
}

std::vector<NUX::MESH::EDITING::editMeshNode*> gwWizardContainerMeasures::getModels() const { return models_; }

bool gwWizardContainerMeasures::addSectionAtPosition()
{
    if (page_ == nullptr)
        return false;
    const float y = page_->getSectionPosition().getValue();
    // The plane stands across the y axis: a position of 12.5 cuts at y = 12.5, and the ends are
    // the crossings with the smallest and the largest x.
    return addSection(models_, point3f(0.0f, y, 0.0f), point3f(0.0f, 1.0f, 0.0f), point3f(1.0f, 0.0f, 0.0f));
}

void gwWizardContainerMeasures::onPicked()
{
    NUX::GUI::sceneView* view = getSceneView();
    // The hook can still be installed after the page was hidden, so visibility is tested again;
    // picks that hit no mesh add no point.
    if (view == nullptr || view->pickedMesh == nullptr || !gate_.isPageShown())
        return;
    addPoint(view->pickedPoint, view->pickedFace);
}
