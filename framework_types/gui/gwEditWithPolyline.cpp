/*
 * Lets the user draw and edit one polyline on meshes in the scene view, with undo and redo, and
 * wraps such pages in wizard containers. A pick in the view becomes a ray, the ray goes to the
 * modifier, and the modifier changes polyline 0 and its history. Every change ends in refresh,
 * which redraws the line and updates buttons, rules and the info text. The view is shared with
 * other pages, so a page binds it when drawn and gives it up in unbindView. The 2D variant
 * supplies a flat square built from a plane as its only mesh.
 */
#include "framework_types/gui/gwEditWithPolyline.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using NUX::MATH::axisAlignedBox3;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using NUX::MESH::EDITING::ray3f;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::engineBase;
using NUX::SYSTEM::sharedPointer;

namespace {

// The ray type is filled component by component from the point type.
ray3f makeRay(const point3<float>& origin, const point3<float>& direction)
{
    ray3f r;
    for (int c = 0; c < 3; ++c) {
        r.origin[c] = origin[c];
        r.direction[c] = direction[c];
    }
    return r;
}

// Without an application or a state manager the page counts as not busy, so it can be used on its
// own.
bool isBusy()
{
    applicationInterface* app = winInterface::frameworkApplication();
    return app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV();
}

using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;

} // namespace

// ---- gwEditWithPolyline

gwEditWithPolyline::gwEditWithPolyline(NUX::SYSTEM::winBase* parent, const std::string& name, bool closed)
    : gwAppWindowInterface(parent, nullptr, CAM_MODE_TRACKBALL), name_(name),
      history_(std::make_unique<NUX::SYSTEM::undoRedoStack>())
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
    modifier.closed = closed;
    modifier.setUndoStack(history_.get());
    // The hooks are kept as members because they are needed again later: pickHook_ is compared
    // with the view's callback to tell whether this page still has the input, and lineHook_ is
    // reset in the destructor.
    historyHook_ = sharedPointer<delegate>(new delegate(this, NUX::SYSTEM::stubOf<&gwEditWithPolyline::onHistoryChanged>));
    history_->changeDelegate = historyHook_;
    pickHook_ = sharedPointer<delegate>(new delegate(this, NUX::SYSTEM::stubOf<&gwEditWithPolyline::onPick>));
    lineHook_ = sharedPointer<delegate>(new delegate(this, NUX::SYSTEM::stubOf<&gwEditWithPolyline::onLineChanged>));
    modifier.changeCallback = lineHook_;
    modifier.endCallback = lineHook_;
    lineNode_.lineColor = NUX::CORE::color(255, 210, 40);
    // The page works on index 0 throughout, so this polyline has to exist before getPolyline,
    // setPolyline or refresh is called.
    modifier.addPolyline(polyline{});
}

gwEditWithPolyline::~gwEditWithPolyline()
{
    // The view is let go first, while the modifier, the line node and the mesh list still exist.
    unbindView();
    // From here on changes of the line must not call back into a page that is being taken down.
    // Emptying the history's delegate does the same for the history, which is cleared below.
    lineHook_->reset();
    history_->changeDelegate = {};
    for (engineBase<bool>* rule : {&undoRule_, &redoRule_, &clearRule_}) {
        // The delegates hold a pointer to this page and are dropped before the rules are cut from
        // their links.
        rule->evaluationDelegate = {};
        rule->disconnect();
    }
    // The records restore through the modifier, which goes before the stack.
    history_->clear();
}

bool gwEditWithPolyline::init() { return gwAppWindowInterface::init(); }

bool gwEditWithPolyline::widgetsInit()
{
    if (!loadDescriptor("gwEditWithPolyline", name_ + "_"))
        return false;
    // Emptied before the lookups so that reportMissing judges this run alone.
    missing_.clear();
    const std::string p = name_ + "_";
    // The panel pointer is not kept, since no later step uses it.
    findWidget<NUX::GUI::panel>(p + "gPanel");
    title_ = findWidget<NUX::GUI::label>(p + "gTitle");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    add_ = findWidget<NUX::GUI::button>(p + "gAdd");
    move_ = findWidget<NUX::GUI::button>(p + "gMove");
    remove_ = findWidget<NUX::GUI::button>(p + "gRemove");
    undo_ = findWidget<NUX::GUI::button>(p + "gUndo");
    redo_ = findWidget<NUX::GUI::button>(p + "gRedo");
    clear_ = findWidget<NUX::GUI::button>(p + "gClear");
    if (!reportMissing("gwEditWithPolyline"))
        return false;
    bindClick<&gwEditWithPolyline::onAddMode>(add_, this);
    bindClick<&gwEditWithPolyline::onMoveMode>(move_, this);
    bindClick<&gwEditWithPolyline::onRemoveMode>(remove_, this);
    bindClick<&gwEditWithPolyline::onUndo>(undo_, this);
    bindClick<&gwEditWithPolyline::onRedo>(redo_, this);
    bindClick<&gwEditWithPolyline::onClear>(clear_, this);

    applicationInterface* app = frameworkApplication();
    // The three rules share the same inputs: both history sizes and, where there is a state
    // manager, its busy flag.
    for (auto [rule, widget] : {std::pair{&undoRule_, undo_}, std::pair{&redoRule_, redo_}, std::pair{&clearRule_, clear_}}) {
        rule->addEntry("UNDO_SIZE", static_cast<link*>(&undoSize));
        rule->addEntry("REDO_SIZE", static_cast<link*>(&redoSize));
        if (app != nullptr && app->stateManager != nullptr)
            rule->addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
        // The rule passes itself as the argument, which lets the single method evaluateRule tell
        // the three apart.
        rule->evaluationDelegate = sharedPointer<delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwEditWithPolyline::evaluateRule>, NUX::SYSTEM::toArgument(rule)));
        // The button follows the rule's value, so no other code has to enable or disable it.
        widget->enabled.connect(rule, true);
    }
    // Comes after the delegates are set, because refresh skips a rule that has none.
    refresh();
    // Does nothing when there is no scene view yet; show and draw try again.
    bindView();
    return gwAppWindowInterface::widgetsInit();
}

// Decides whether the button tied to the rule can be pressed; a busy application turns all three
// off. Undo needs at least two entries on its stack, so a size of 1 leaves it off, while redo
// needs only one. Clear needs at least one point.
void gwEditWithPolyline::evaluateRule(engineBase<bool>* rule)
{
    bool on = !isBusy();
    if (rule == &undoRule_)
        on = on && undoSize.cV() >= 2;
    else if (rule == &redoRule_)
        on = on && redoSize.cV() > 0;
    else
        on = on && getPointCount() > 0;
    rule->setValue(on);
}

void gwEditWithPolyline::setGuiLanguage() { refresh(); }

void gwEditWithPolyline::draw()
{
    // Only shown pages are drawn: the page shown takes the view's input back
    // from a page that had it before.
    if (boundView_ != nullptr && boundView_->pickCallback != pickHook_)
        unbindView();
    // Returns at once while the view is already bound, so it can run with each draw. After the
    // release above it binds again and takes the input over.
    bindView();
    gwAppWindowInterface::draw();
}

void gwEditWithPolyline::show()
{
    gwAppWindowInterface::show();
    bindView();
}

void gwEditWithPolyline::onNew()
{
    history_->clear();
    modifier.clearMeshes();
    meshes_.clear();
    setPolyline(polyline{});
    editMode = EDIT_ADD;
    // setPolyline has already refreshed, but with the old mode; the mode buttons need this second
    // pass.
    refresh();
}

// Leaving the page frees the view for the next one. The line and its history stay, and a later
// draw binds the view again.
void gwEditWithPolyline::onNext(const NUX::SYSTEM::INPUT::inputEvent*) { unbindView(); }
void gwEditWithPolyline::onLastMileRender() {}

void gwEditWithPolyline::onUndo(const NUX::SYSTEM::INPUT::inputEvent*) { undo(); }
void gwEditWithPolyline::onRedo(const NUX::SYSTEM::INPUT::inputEvent*) { redo(); }

// The base class is named on purpose: this class has its own refresh, which updates the line and
// the buttons instead of the window.
void gwEditWithPolyline::invalidate() { NUX::GUI::window::refresh(); }

void gwEditWithPolyline::setMeshes(const std::vector<editMeshNode*>& meshes)
{
    // The old meshes are taken out of the view before the list that names them is emptied.
    if (boundView_ != nullptr)
        for (editMeshNode* m : meshes_)
            boundView_->removePickable(m);
    meshes_.clear();
    modifier.clearMeshes();
    // Null entries are dropped here, so the other methods use the list without testing. The page
    // keeps plain pointers, and the caller must keep the meshes alive while they are set.
    for (editMeshNode* m : meshes)
        if (m != nullptr) {
            meshes_.push_back(m);
            modifier.addMesh(m);
        }
    if (boundView_ != nullptr)
        for (editMeshNode* m : meshes_)
            boundView_->addPickable(m);
}

void gwEditWithPolyline::setPolyline(const polyline& line)
{
    // Older records belong to the line being replaced, so undo must not reach them.
    history_->clear();
    polyline* edited = modifier.getPolyline(0);
    *edited = line;
    // The line was overwritten in place through the pointer, so the modifier has to be told to
    // work it out again.
    modifier.editPolyline(0);
    refresh();
}

const gwEditWithPolyline::polyline& gwEditWithPolyline::getPolyline() const
{
    // The cast is needed because the modifier's getter is not const. The reference is to the live
    // line, so it shows later edits; copy it to keep a state.
    return *const_cast<gwEditWithPolyline*>(this)->modifier.getPolyline(0);
}

bool gwEditWithPolyline::addPointAt(const ray& r)
{
    // Success is judged by the point count, so a ray that adds no point gives false whatever the
    // modifier did with it.
    const std::size_t before = getPointCount();
    // The modifier works on a copy, which leaves the caller's ray as it was.
    ray copy = r;
    modifier.addControlPoint(0, 0, copy, false, true);
    refresh();
    return getPointCount() > before;
}

bool gwEditWithPolyline::movePointTo(std::size_t index, const ray& r)
{
    // The move acts on the selected point, so selection has to come first. An index the modifier
    // refuses ends the call with the line unchanged.
    if (!modifier.selectControlPoint(index))
        return false;
    if (!modifier.moveControlPoint(0, 0, r))
        return false;
    // A drag records when it ends: so does a move made in one step.
    modifier.updatePolyline(true);
    refresh();
    return true;
}

bool gwEditWithPolyline::removePoint(std::size_t index)
{
    const bool done = modifier.removeControlPoint(index);
    refresh();
    return done;
}

// Returns the index of the control point closest to the ray, or -1 if none lies within the pick
// radius. Distance is measured at right angles to the ray, so how far away a point lies along it
// does not matter.
int gwEditWithPolyline::pointNear(const ray& r) const
{
    const polyline& line = getPolyline();
    const point3<float> o(r.origin[0], r.origin[1], r.origin[2]);
    point3<float> d(r.direction[0], r.direction[1], r.direction[2]);
    const float length = d.length();
    // Written as a negated test so that a NaN length is refused along with zero, before the
    // division.
    if (!(length > 0.0f))
        return -1;
    d = d / length;
    float best = modifier.pickRadius.cV();
    int found = -1;
    for (std::size_t i = 0; i < line.controlPoints.size(); ++i) {
        const point3<float> v = line.controlPoints[i].position - o;
        // The position along the ray of the spot nearest to the point; negative means the point is
        // behind the origin.
        const float t = v.dot(d);
        if (t < 0.0f)
            continue;
        // For a ray from the origin along z and a point at (3, 4, 10), t is 10 and the rest is (3,
        // 4, 0), so the distance is 5. A pick radius of 5 accepts it, a radius of 4 does not.
        const float distance = (v - d * t).length();
        // A point exactly on the radius still counts, and of two equally near points the later one
        // is taken.
        if (distance <= best) {
            best = distance;
            found = int(i);
        }
    }
    return found;
}

bool gwEditWithPolyline::undo()
{
    // Tested here as well as in the button's rule, so that direct callers are held back too.
    if (isBusy())
        return false;
    const bool done = history_->undo();
    refresh();
    return done;
}

bool gwEditWithPolyline::redo()
{
    if (isBusy())
        return false;
    const bool done = history_->redo();
    refresh();
    return done;
}

void gwEditWithPolyline::clearPoints()
{
    // Has no busy test of its own; onClear makes it before calling.
    modifier.clear();
    refresh();
}

void gwEditWithPolyline::onAddMode(const NUX::SYSTEM::INPUT::inputEvent*)
{
    editMode = EDIT_ADD;
    refresh();
}

void gwEditWithPolyline::onMoveMode(const NUX::SYSTEM::INPUT::inputEvent*)
{
    editMode = EDIT_MOVE;
    refresh();
}

void gwEditWithPolyline::onRemoveMode(const NUX::SYSTEM::INPUT::inputEvent*)
{
    editMode = EDIT_REMOVE;
    refresh();
}

void gwEditWithPolyline::onClear(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (!isBusy())
        clearPoints();
}

gwEditWithPolyline::ray gwEditWithPolyline::rayTowards(const point3<float>& point,
                                                       const point3<float>& normal) const
{
    // The camera the modifier was last drawn with sees the point from its eye.
    const matrix4<float> view = const_cast<gwEditWithPolyline*>(this)->modifier.camera().viewMatrix.cV();
    matrix4<float> inverse = view;
    // A view matrix still equal to matrix4(true), or one that cannot be inverted, gives no eye
    // position, and the ray is then built from the surface normal below.
    if (view != matrix4<float>(true) && inverse.invert()) {
        // The translation sits in row 3 of this matrix type, so that row of the inverse is the eye
        // in world space.
        const point3<float> eye(inverse(3, 0), inverse(3, 1), inverse(3, 2));
        point3<float> d = point - eye;
        if (d.length() > 0.0f)
            return makeRay(eye, d / d.length());
    }
    point3<float> n = normal;
    if (!(n.length() > 0.0f))
        n = point3<float>(0.0f, 0.0f, 1.0f);
    // The start lies 10 units off the surface and looks back at it: point (0, 0, 2) with normal
    // (0, 0, 1) gives origin (0, 0, 12) and direction (0, 0, -1).
    n = n / n.length();
    return makeRay(point + n * 10.0f, n * -1.0f);
}

// Turns a pick in the view into an edit. In the move mode nothing happens here, because the
// modifier handles drags itself.
void gwEditWithPolyline::onPick(NUX::GUI::sceneView* view)
{
    if (view == nullptr || view != boundView_ || isBusy())
        return;
    editMeshNode* mesh = view->pickedMesh;
    // The view can offer meshes that others have added; only a hit on one of this page's own
    // meshes may change the line.
    if (mesh == nullptr || std::find(meshes_.begin(), meshes_.end(), mesh) == meshes_.end())
        return;
    point3<float> normal(0.0f, 0.0f, 1.0f);
    // A face number outside the mesh keeps the z axis as the normal, which rayTowards needs only
    // when it has no eye.
    if (view->pickedFace < mesh->fn())
        normal = mesh->getEditMesh()->fNor(view->pickedFace);
    const ray r = rayTowards(view->pickedPoint, normal);
    if (editMode.cV() == EDIT_ADD) {
        addPointAt(r);
    } else if (editMode.cV() == EDIT_REMOVE) {
        const int i = pointNear(r);
        // A click with no point within the pick radius gives -1 and removes nothing.
        if (i >= 0)
            removePoint(std::size_t(i));
    }
}

// Connects the modifier and the line to the current scene view and takes over its input. When the
// view has changed, the old one is released first, so the page holds at most one.
void gwEditWithPolyline::bindView()
{
    NUX::GUI::sceneView* view = getSceneView();
    if (view == nullptr || view == boundView_)
        return;
    unbindView();
    boundView_ = view;
    modifier.connect(&view->root(), false);
    lineNode_.connect(&view->root(), false);
    view->setManipulator(&modifier);
    view->pickCallback = pickHook_;
    // Covers the meshes set before there was a view; setMeshes adds later ones itself while the
    // view is bound.
    for (editMeshNode* m : meshes_)
        view->addPickable(m);
    editing = true;
}

void gwEditWithPolyline::unbindView()
{
    // A second call ends here. The 2D page relies on it: its destructor unbinds, then the base
    // destructor calls this again.
    if (boundView_ == nullptr)
        return;
    modifier.disconnect();
    lineNode_.disconnect();
    // The view's input is left alone when another page has taken it since.
    if (boundView_->pickCallback == pickHook_) {
        boundView_->setManipulator(nullptr);
        boundView_->pickCallback = {};
    }
    for (editMeshNode* m : meshes_)
        boundView_->removePickable(m);
    boundView_ = nullptr;
    editing = false;
}

// Copies the stack sizes into the two fields that the button rules are linked to.
void gwEditWithPolyline::onHistoryChanged()
{
    undoSize = static_cast<unsigned int>(history_->getUndoStack().size());
    redoSize = static_cast<unsigned int>(history_->getRedoStack().size());
}

void gwEditWithPolyline::onLineChanged() { refresh(); }

// Brings everything shown into line with the current polyline, history and mode. It changes none
// of these three, so it may be called after any edit and more than once.
void gwEditWithPolyline::refresh()
{
    onHistoryChanged();
    std::vector<point3<float>> points;
    for (const auto& cp : getPolyline().controlPoints)
        points.push_back(cp.position);
    lineNode_.init(points, {}, {}, modifier.closed.cV());
    for (engineBase<bool>* rule : {&undoRule_, &redoRule_, &clearRule_}) {
        // Before widgetsInit the rules have no delegate and there is nothing to evaluate.
        if (!rule->evaluationDelegate)
            continue;
        // Marked dirty by hand because the clear rule depends on the point count, which is not
        // among its linked inputs; without this the button could keep an old state.
        rule->setDirty();
        rule->evaluate();
    }
    if (add_ != nullptr) {
        add_->setChecked(editMode.cV() == EDIT_ADD);
        move_->setChecked(editMode.cV() == EDIT_MOVE);
        remove_->setChecked(editMode.cV() == EDIT_REMOVE);
    }
    // Clicks are sorted by mode in onPick; the modifier's own drags move
    // points except in the remove mode.
    modifier.allowMove = editMode.cV() != EDIT_REMOVE;
    // The label exists only once widgetsInit has found it. With three points the caption is the
    // info text followed by " 3".
    if (info_ != nullptr) {
        const std::size_t n = getPointCount();
        info_->setCaption(n == 0 ? text(noPointText) : text(infoText) + u" " + NUX::GUI::widen(std::to_string(n)),
                          true);
    }
}

// ---- gwWizardContainerEditWithPolyline

gwWizardContainerEditWithPolyline::gwWizardContainerEditWithPolyline(NUX::SYSTEM::winBase* parent,
                                                                     const std::string& name,
                                                                     NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball), winPlugin(1)
{
    // Starts with no next state and with a delegate that does nothing.
    setNextState(gwWizardContainer::noState);
}

gwWizardContainerEditWithPolyline::~gwWizardContainerEditWithPolyline() = default;

bool gwWizardContainerEditWithPolyline::widgetsInit()
{
    // The base class sets up its widgets first, and the title is written only if that worked.
    if (!gwWizardContainer::widgetsInit())
        return false;
    setTitle(winInterface::text(gwEditWithPolyline::titleText));
    return true;
}

void gwWizardContainerEditWithPolyline::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    setTitle(winInterface::text(gwEditWithPolyline::titleText));
}

void gwWizardContainerEditWithPolyline::show() { gwWizardContainer::show(); }

void gwWizardContainerEditWithPolyline::onNew()
{
    gwWizardContainer::onNew();
    clearModelsData();
}

void gwWizardContainerEditWithPolyline::onPrev(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    gwWizardContainer::onPrev(event);
}

void gwWizardContainerEditWithPolyline::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    // Runs before the pages are told, so the delegate still finds them bound to the view. The base
    // class comes last, after each page has released the view in its own onNext.
    runAfterNextDelegate();
    for (gwAppWindowInterface* page : children_)
        if (page != nullptr)
            page->onNext(event);
    gwWizardContainer::onNext(event);
}

void gwWizardContainerEditWithPolyline::onCancel(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    gwWizardContainer::onCancel(event);
}

void gwWizardContainerEditWithPolyline::setNextState(sharedPointer<delegate>& after, NUX::ulong32 next)
{
    // The caller may pass the stored delegate itself, in which case there is nothing to assign.
    if (&after != &runAfterNext_)
        runAfterNext_ = after;
    nextNumber_ = next;
    setMyNextState(next);
}

void gwWizardContainerEditWithPolyline::setNextState(NUX::ulong32 next)
{
    // Replaces a delegate from an earlier call, which would otherwise still run on the next step.
    sharedPointer<delegate> nothing(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerEditWithPolyline::doNothing>));
    setNextState(nothing, next);
}

void gwWizardContainerEditWithPolyline::setCancelState(NUX::ulong32 cancel)
{
    cancelNumber_ = cancel;
    setMyCancelState(cancel);
}

void gwWizardContainerEditWithPolyline::runAfterNextDelegate()
{
    if (runAfterNext_)
        runAfterNext_->invoke();
}

// ---- sel2DModifier

sel2DModifier::sel2DModifier() = default;
sel2DModifier::sel2DModifier(const sel2DModifier& other) = default;
sel2DModifier& sel2DModifier::operator=(const sel2DModifier& other) = default;
sel2DModifier::~sel2DModifier() = default;

bool sel2DModifier::setPlane(const NUX::MATH::plane3<float>& p, const axisAlignedBox3<float>& box)
{
    // A normal without length or an empty box is refused before anything is stored, so the former
    // plane and surface remain.
    const float length = p.normal.length();
    if (!(length > 0.0f) || box.isNull())
        return false;
    // The constant is divided by the same length, which keeps the plane where it is: normal (0, 0,
    // 2) with constant 6 becomes (0, 0, 1) with 3.
    plane = NUX::MATH::plane3<float>(p.normal / length, p.constant / length);
    const point3<float> n = plane.normal;
    // Two axes in the plane.
    const point3<float> helper = std::fabs(n.x) < 0.9f ? point3<float>(1, 0, 0) : point3<float>(0, 1, 0);
    // The helper axis is picked so that it is never parallel to the normal, which keeps the cross
    // product from being zero. For normal (0, 0, 1) it is the x axis, giving u = (0, 1, 0) and v =
    // (-1, 0, 0).
    point3<float> u = n.cross(helper);
    u = u / u.length();
    const point3<float> v = n.cross(u);
    const point3<float> centre = plane.project(box.getCenter());
    // Half the box diagonal plus a margin of 5, so the square covers the box's projection however
    // it is turned. A 30 by 40 by 0 box has a diagonal of 50 and gives 30.
    const float half = 0.5f * (box.pMax - box.pMin).length() + 5.0f;
    // Replaces the former surface, so users of getSurface must drop their pointer before this
    // call, as gw2DEditWithPolyline::setPlane does.
    sectionMeshes.assign(1, editMeshNode());
    editMeshNode& quad = sectionMeshes.front();
    for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{1.0f, 1.0f},
                                std::pair{-1.0f, 1.0f}}) {
        const point3<float> q = centre + u * (a * half) + v * (b * half);
        quad.addVertex(q.x, q.y, q.z);
    }
    // The corners run counterclockwise about the plane normal, and both triangles keep that order,
    // so they face the same way.
    quad.addTriFace(0, 1, 2);
    quad.addTriFace(0, 2, 3);
    quad.computeVertexFaceNormalizedNormals(true);
    active = true;
    return true;
}

point3<float> sel2DModifier::project(const point3<float>& p) const { return plane.project(p); }

// Tests the control points alone, not the curve between them; a line without points counts as on
// the plane.
bool sel2DModifier::isOnPlane(const NUX::MESH::EDITING::MODIFIER::polylineDescriptor& l, float tolerance) const
{
    for (const auto& cp : l.controlPoints)
        if (std::fabs(plane.signedDistance(cp.position)) > tolerance)
            return false;
    return true;
}

// The pointer is into the list owned by this object and is null until setPlane has succeeded.
editMeshNode* sel2DModifier::getSurface() { return sectionMeshes.empty() ? nullptr : &sectionMeshes.front(); }

// ---- gw2DEditWithPolyline

gw2DEditWithPolyline::gw2DEditWithPolyline(NUX::SYSTEM::winBase* parent, const std::string& name, bool closed)
    : gwEditWithPolyline(parent, name, closed)
{
}

gw2DEditWithPolyline::~gw2DEditWithPolyline()
{
    // The modifier must not keep the plane's surface after it is gone.
    unbindView();
    // The mesh list still names the surface, but the view is already released, so the base
    // destructor's unbindView returns before reading it.
    modifier.clearMeshes();
}

void gw2DEditWithPolyline::onNew()
{
    gwEditWithPolyline::onNew();
    selection.sectionMeshes.clear();
    selection.active = false;
}

void gw2DEditWithPolyline::invalidate() { gwEditWithPolyline::invalidate(); }

bool gw2DEditWithPolyline::setPlane(const NUX::MATH::plane3<float>& plane, const axisAlignedBox3<float>& box)
{
    // Takes the old surface out of the view and the modifier before selection.setPlane replaces
    // it. If the new plane is refused, the page is left without a mesh to draw on.
    setMeshes({});
    if (!selection.setPlane(plane, box))
        return false;
    setMeshes({selection.getSurface()});
    // Points of the former line need not lie on the new plane, so drawing starts again with an
    // empty line and an empty history.
    setPolyline(polyline{});
    return true;
}

// ---- gwWizardContainer2DEditWithPolyline

gwWizardContainer2DEditWithPolyline::gwWizardContainer2DEditWithPolyline(NUX::SYSTEM::winBase* parent,
                                                                         const std::string& name,
                                                                         NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball), winPlugin(1)
{
}

gwWizardContainer2DEditWithPolyline::~gwWizardContainer2DEditWithPolyline() = default;

bool gwWizardContainer2DEditWithPolyline::widgetsInit()
{
    if (!gwWizardContainer::widgetsInit())
        return false;
    setTitle(winInterface::text(gwEditWithPolyline::titleText));
    return true;
}

void gwWizardContainer2DEditWithPolyline::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    setTitle(winInterface::text(gwEditWithPolyline::titleText));
}

void gwWizardContainer2DEditWithPolyline::show() { gwWizardContainer::show(); }

void gwWizardContainer2DEditWithPolyline::onNew()
{
    // The base class resets first, then the models' data is cleared.
    gwWizardContainer::onNew();
    clearModelsData();
}

void gwWizardContainer2DEditWithPolyline::onPrev(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    gwWizardContainer::onPrev(event);
}

void gwWizardContainer2DEditWithPolyline::onNext(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    // The pages release the view before the base class moves on. This container keeps no delegate
    // to run beforehand.
    for (gwAppWindowInterface* page : children_)
        if (page != nullptr)
            page->onNext(event);
    gwWizardContainer::onNext(event);
}

void gwWizardContainer2DEditWithPolyline::onCancel(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    gwWizardContainer::onCancel(event);
}

void gwWizardContainer2DEditWithPolyline::setNextState(NUX::ulong32 next)
{
    // The number is kept here and also handed to the base class, so both have to be set together.
    nextNumber_ = next;
    setMyNextState(next);
}

void gwWizardContainer2DEditWithPolyline::setCancelState(NUX::ulong32 cancel)
{
    cancelNumber_ = cancel;
    setMyCancelState(cancel);
}
