/*
 * Cuts meshes of the display scene, either by a plane or along a line picked on the model, and
 * records whether the result has open edges. Both pages share one scheme: a cut stores the old
 * mesh in the history, puts the new one in place, refreshes the derived data with finishMesh and
 * sets lastFaceCount and lastClosed, which showResult turns into the info text. The polyline page
 * also keeps a second, separate undo stack for the line itself, so undoing a point and undoing a
 * cut do not affect each other. The containers at the end create the pages and add up the cuts
 * when the user moves on.
 */
#include "framework_types/pages/gwCutClose.h"

#include "framework_types/cad/iprPlaneCut.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

namespace NUX::COMMON {

namespace {
// Ids handed to text() for captions. The two title ids also go to the containers, and the plane
// tool takes planeTitleText as its own title.
constexpr int planeTitleText = 9300;
constexpr int lineTitleText = 9301;
constexpr int facesText = 9305;
constexpr int closedText = 9306;
constexpr int openText = 9307;
constexpr int nothingCutText = 9308;
constexpr int fewPointsText = 9309;
constexpr int pointsText = 9310;
constexpr int noModelText = 9311;

using MESH::EDITING::editMeshNode;
using point3f = MATH::point3<float>;

// Edges used by one face only (the adjacency is rebuilt when stale).
std::size_t borderEdges(MESH::editMesh& m)
{
    // The count below relies on the edge-to-face adjacency, so a stale table would give a wrong
    // closed or open verdict.
    if (m.getNeedUpdateEVEF())
        m.computeEVEF();
    std::size_t n = 0;
    for (ulong32 e = 0; e < m.en(); ++e)
        if (!m.isEdgeDeleted(e) && m.eFNum(e) == 1)
            ++n;
    return n;
}

// Must follow every replacement of a node's mesh: adjacency, normals and render data still
// describe the old faces until then.
void finishMesh(editMeshNode& node)
{
    node.getEditMesh()->computeEVEF();
    node.computeVertexFaceNormalizedNormals(true);
    node.invalidateRenderData();
}

// Plain average of the corners, not weighted by area. The face needs at least one corner, as the
// sum is divided by their number.
point3f faceCentre(const MESH::editMesh& m, ulong32 f)
{
    point3f c(0.0f, 0.0f, 0.0f);
    const ulong32 n = m.fVNum(f);
    for (ulong32 i = 0; i < n; ++i)
        c = c + m.vPos(m.fV(f, i));
    return c * (1.0f / float(n));
}

// Even-odd test of a point against a polygon in the plane.
bool insidePolygon(const std::vector<std::pair<float, float>>& poly, float x, float y)
{
    // Each edge crossed by the ray from the point towards larger x flips the result. For the
    // square (0,0) (2,0) (2,2) (0,2) and the point (1,1), the edge at x = 2 flips it once and the
    // edge at x = 0 does not, so the point is inside.
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        // The first test holds only when the edge's ends lie on different sides of y. It therefore
        // skips horizontal edges, which keeps yj - yi from being zero in the division, and counts
        // a corner exactly at y consistently for both its edges.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}
} // namespace

// ---- gwCutCloseInterface

gwCutCloseInterface::gwCutCloseInterface(SYSTEM::winBase* parent, CAM::trackballNode* trackball,
                                         const std::string& name_, ulong32 state)
    : gwDisplaySG(parent, trackball, name_, state)
{
}

void gwCutCloseInterface::onNew()
{
    gwDisplaySG::onNew();
    history_.clear();
    // Zero also tells the plane page's setGuiLanguage that there is no result yet, so it may show
    // the no-model text.
    lastFaceCount = 0;
    lastClosed = false;
}

bool gwCutCloseInterface::widgetsInit() { return gwDisplaySG::widgetsInit(); }

void gwCutCloseInterface::makeMaskRender(std::vector<displaySG::meshType>& types) const
{
    types = {displaySG::MESH_MODEL};
}

void gwCutCloseInterface::makeMaskForJob(std::vector<displaySG::meshType>& types) const
{
    types = {displaySG::MESH_MODEL};
}

// Treats the meshes of all job types as one list. With two types of 2 and 3 meshes, index 3 skips
// the first type and becomes index 1 of the second; index 5 runs past both and gives null. Callers
// loop until that null.
editMeshNode* gwCutCloseInterface::getMeshForJob(std::uint64_t index) const
{
    std::vector<displaySG::meshType> types;
    makeMaskForJob(types);
    for (displaySG::meshType t : types) {
        const std::size_t n = scene.getSize(t, getCrownSet());
        if (index < n)
            return scene.getMesh(t, getCrownSet(), static_cast<std::size_t>(index));
        index -= n;
    }
    return nullptr;
}

// Copies the mesh as it stands, so it has to be called before the change. The history keeps the
// bare node pointer, so the node must live as long as its snapshot.
void gwCutCloseInterface::remember(editMeshNode* mesh) { history_.push_back({mesh, *mesh->getEditMesh()}); }
// For a cut that has already changed the mesh: the caller hands over the copy it took beforehand.
void gwCutCloseInterface::remember(editMeshNode* mesh, MESH::editMesh before)
{
    history_.push_back({mesh, std::move(before)});
}

bool gwCutCloseInterface::undoCut()
{
    if (history_.empty())
        return false;
    snapshot& last = history_.back();
    *last.node->getEditMesh() = std::move(last.mesh);
    // Has to run before the border edges are counted, and the snapshot is popped last because
    // `last` refers into the history. The result fields then describe the restored mesh.
    finishMesh(*last.node);
    lastFaceCount = last.node->getEditMesh()->liveFn();
    lastClosed = borderEdges(*last.node->getEditMesh()) == 0;
    history_.pop_back();
    return true;
}

// When done, the caption reads the result fields, so they must be set before the call. They hold
// one mesh's result: after a job over several meshes, that of the last one cut.
void gwCutCloseInterface::showResult(GUI::label* info, bool done)
{
    if (info == nullptr)
        return;
    if (!done) {
        info->setCaption(text(nothingCutText), true);
        return;
    }
    info->setCaption(text(facesText) + u" " + GUI::widen(std::to_string(lastFaceCount)) + u"\n" +
                         text(lastClosed ? closedText : openText),
                     true);
}

// ---- gwCutClosePlane

gwCutClosePlane::gwCutClosePlane(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name_,
                                 ulong32 state)
    : gwCutCloseInterface(parent, trackball, name_, state)
{
}

// The plane node belongs to planeTool_ but hangs under the scene's root, so it is taken out here,
// before the members are destroyed.
gwCutClosePlane::~gwCutClosePlane() { planeTool_.getPlaneNode().disconnect(); }

bool gwCutClosePlane::widgetsInit()
{
    if (!loadDescriptor("gwCutClosePlane", prefix()))
        return false;
    // Emptied so that the reports below speak of this load alone.
    missing_.clear();
    auto* panel = findWidget<GUI::panel>(prefix() + "gPanel");
    info_ = findWidget<GUI::label>(prefix() + "gInfo");
    cut_ = findWidget<GUI::button>(prefix() + "gCut");
    undo_ = findWidget<GUI::button>(prefix() + "gUndo");
    if (!reportMissing("gwCutClosePlane"))
        return false;
    // The tool brings its own widgets, which are not in this page's descriptor. They must exist
    // before the box can be moved into the panel, and a failure is entered in missing_ by hand to
    // be reported in the same way.
    if (!planeTool_.widgetInit(getGui(), frameworkApplication())) {
        missing_.push_back("gToolboxPlane_gPlaneBox");
        return reportMissing("gwCutClosePlane");
    }
    NUX::COMMON::adoptWidget(panel, getGui()->getWidget("gToolboxPlane_gPlaneBox"));
    planeTool_.addVisibleState(myState, "");
    if (!widgetsEngineInit())
        return false;
    return gwCutCloseInterface::widgetsInit();
}

bool gwCutClosePlane::widgetsEngineInit()
{
    bindClick<&gwCutClosePlane::onCut>(cut_, this);
    bindClick<&gwCutClosePlane::onUndoCut>(undo_, this);
    return true;
}

void gwCutClosePlane::setGuiLanguage()
{
    planeTool_.setGuiLanguage(text(planeTitleText));
    // Leaves the caption alone once a cut has given a result, so a language change does not wipe
    // it.
    if (info_ != nullptr && lastFaceCount == 0)
        info_->setCaption(text(noModelText), true);
}

// Covers a model that arrives after show(). Once planeShown_ is set, drawing no longer touches the
// plane, so it stays where the user moved it.
void gwCutClosePlane::draw()
{
    // The plane is drawn with the scene once the page has a model to place it in.
    if (!planeShown_ && isShownOnScreen() && getMeshForJob(0) != nullptr)
        placePlane();
}

// Hands the tool the models' box and its centre anew on each call, so showing the page, changing
// the crown set and finishing a job all recentre the plane. With no model the plane is left as it
// is.
void gwCutClosePlane::placePlane()
{
    MATH::axisAlignedBox3<float> box;
    if (!scene.computedBoundingBoxRef(box, getCrownSet()) || box.isNull())
        return;
    planeTool_.set(box, box.getCenter());
    // The flag keeps the node from being connected a second time; onNew disconnects it and clears
    // the flag, so the next call connects it again.
    if (!planeShown_) {
        planeTool_.getPlaneNode().connect(&scene.root(), false);
        planeShown_ = true;
    }
}

void gwCutClosePlane::show()
{
    gwCutCloseInterface::show();
    placePlane();
}

void gwCutClosePlane::onNew()
{
    gwCutCloseInterface::onNew();
    planeTool_.getPlaneNode().disconnect();
    planeShown_ = false;
    planeTool_.onNew();
    // Comes last because the caption depends on lastFaceCount, which the base call has just set to
    // zero.
    setGuiLanguage();
}

void gwCutClosePlane::onNext(const SYSTEM::INPUT::inputEvent*)
{
    // Keeps the cut models as they are: nothing to undo any more.
    const std::uint64_t faces = lastFaceCount;
    const bool closed = lastClosed;
    // Drops the snapshots but also resets the result, which is why the two values are saved before
    // it and written back after.
    gwCutCloseInterface::onNew();
    lastFaceCount = faces, lastClosed = closed;
}

void gwCutClosePlane::onLastMileRender() {}

void gwCutClosePlane::onShowIndexChange(unsigned int, workSheet::CROWN_SET set)
{
    crownSet = set;
    placePlane();
}

MATH::plane3<float> gwCutClosePlane::getPlane() const
{
    const point3f n = planeTool_.getNormal();
    return MATH::plane3<float>::fromPointNormal(planeTool_.getCentre(), n);
}

bool gwCutClosePlane::computeCut(editMeshNode* mesh, std::vector<unsigned int>& faces)
{
    // Cleared before any early return, so after a failure the caller finds an empty list rather
    // than the previous mesh's faces.
    faces.clear();
    if (mesh == nullptr)
        return false;
    plane = getPlane();
    // The cut goes into a separate node, so a failed computation leaves the mesh and the history
    // untouched.
    editMeshNode result;
    if (!CADENGINE::computeIPR(*mesh, plane, result, wstring()))
        return false;
    // Must precede the assignment below, which overwrites the only copy of the old mesh.
    remember(mesh);
    *mesh->getEditMesh() = *result.getEditMesh();
    finishMesh(*mesh);
    const MESH::editMesh& m = *mesh->getEditMesh();
    // The list holds face indices of the new mesh and is valid until that mesh changes again.
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f))
            faces.push_back(f);
    lastFaceCount = faces.size();
    lastClosed = borderEdges(*mesh->getEditMesh()) == 0;
    return true;
}

void gwCutClosePlane::delegateJob()
{
    bool any = false;
    std::vector<unsigned int> faces;
    // computeCut stands on the left of || on purpose: the other way round, the first success would
    // short-circuit the rest and the remaining meshes would stay uncut. Each mesh cut adds its own
    // snapshot, so undoing a job over three meshes takes three undo steps.
    for (std::uint64_t i = 0; editMeshNode* mesh = getMeshForJob(i); ++i)
        any = computeCut(mesh, faces) || any;
    showResult(info_, any);
    placePlane();
}

void gwCutClosePlane::onCut(const SYSTEM::INPUT::inputEvent*) { delegateJob(); }

void gwCutClosePlane::onUndoCut(const SYSTEM::INPUT::inputEvent*)
{
    if (undoCut())
        showResult(info_, true);
}

// ---- gwCutClosePolyline

gwCutClosePolyline::gwCutClosePolyline(SYSTEM::winBase* parent, CAM::trackballNode* trackball,
                                       const std::string& name_, ulong32 state)
    : gwCutCloseInterface(parent, trackball, name_, state), modifier(true)
{
}

gwCutClosePolyline::~gwCutClosePolyline()
{
    // The hook holds a bare pointer to this page, so it must not stay in the view. The comparison
    // spares a callback that another page has set since.
    if (getSceneView() != nullptr && getSceneView()->pickCallback == pickHook_)
        getSceneView()->pickCallback = {};
    lineNode_.disconnect();
}

bool gwCutClosePolyline::widgetsInit()
{
    if (!loadDescriptor("gwCutClosePolyline", prefix()))
        return false;
    missing_.clear();
    info_ = findWidget<GUI::label>(prefix() + "gInfo");
    cut_ = findWidget<GUI::button>(prefix() + "gCut");
    undo_ = findWidget<GUI::button>(prefix() + "gUndo");
    clear_ = findWidget<GUI::button>(prefix() + "gClear");
    if (!reportMissing("gwCutClosePolyline") || !widgetsEngineInit())
        return false;
    const bool ok = gwCutCloseInterface::widgetsInit();
    // Connected once for the life of the page; refreshLine changes the node's points, not its
    // place in the scene.
    lineNode_.connect(&scene.root(), false);
    return ok;
}

bool gwCutClosePolyline::widgetsEngineInit()
{
    bindClick<&gwCutClosePolyline::onCut>(cut_, this);
    bindClick<&gwCutClosePolyline::onUndoCut>(undo_, this);
    bindClick<&gwCutClosePolyline::onClear>(clear_, this);
    // Created once and kept, because update() and the destructor recognise this page's hook by
    // comparing pointers.
    pickHook_ = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&gwCutClosePolyline::onPicked>));
    return true;
}

void gwCutClosePolyline::setGuiLanguage()
{
    if (info_ == nullptr)
        return;
    // Also serves as the refresh of the point count: refreshLine calls it after each edit, which
    // overwrites whatever result text was shown.
    info_->setCaption(text(pointsText) + u" " + GUI::widen(std::to_string(polyline.controlPoints.size())), true);
}

void gwCutClosePolyline::draw() {}

void gwCutClosePolyline::show()
{
    gwCutCloseInterface::show();
    // The view's picks add points while this page is shown.
    if (getSceneView() != nullptr)
        getSceneView()->pickCallback = pickHook_;
}

bool gwCutClosePolyline::update()
{
    // Takes the picks back if another page replaced the callback in the meantime; a page that is
    // not on screen leaves it alone.
    if (getSceneView() != nullptr && isShownOnScreen() && getSceneView()->pickCallback != pickHook_)
        getSceneView()->pickCallback = pickHook_;
    return gwCutCloseInterface::update();
}

void gwCutClosePolyline::onPicked()
{
    GUI::sceneView* view = getSceneView();
    // The callback can stay in the view after the page is hidden, so visibility is tested here as
    // well. A pick that hit no mesh adds no point.
    if (view == nullptr || !isShownOnScreen() || view->pickedMesh == nullptr)
        return;
    addPoint(view->pickedPoint, view->pickedFace);
}

void gwCutClosePolyline::onNew()
{
    gwCutCloseInterface::onNew();
    polyline.clear();
    // An empty stack makes beginEdit record the starting line again at the next edit.
    undoRedo.clear();
    refreshLine();
}

void gwCutClosePolyline::onNext(const SYSTEM::INPUT::inputEvent*)
{
    polyline.clear();
    undoRedo.clear();
    refreshLine();
}

void gwCutClosePolyline::onLastMileRender() {}
void gwCutClosePolyline::onShowIndexChange(unsigned int, workSheet::CROWN_SET set) { crownSet = set; }

void gwCutClosePolyline::refreshLine()
{
    std::vector<point3f> points;
    for (const auto& cp : polyline.controlPoints)
        points.push_back(cp.position);
    // The last argument turns true from three points on, the same minimum that cutInside asks for.
    lineNode_.init(points, {}, {}, points.size() > 2);
    setGuiLanguage();
}

void gwCutClosePolyline::pushPolyline()
{
    // The stack keeps the line after each edit, the first record the line
    // before any.
    auto restore = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&gwCutClosePolyline::restorePolyline>));
    // One callback serves undo and redo alike, since restorePolyline simply replaces the whole
    // line with the stored one.
    undoRedo.push(new MESH::EDITING::MODIFIER::polylineUndoRedoRecord(polyline, restore, restore));
}

// `stored` must point to a polylineDescriptor, as the cast is unchecked. The line is copied, so
// the record can be restored again, and nothing is pushed here, as that would disturb the stack
// during an undo.
void gwCutClosePolyline::restorePolyline(void* stored)
{
    polyline = *static_cast<MESH::EDITING::MODIFIER::polylineDescriptor*>(stored);
    refreshLine();
}

// Call before changing the line. The first addPoint thus pushes two records, the empty line and
// the line with one point, so the first undo has a state to go back to; later edits push one each.
void gwCutClosePolyline::beginEdit()
{
    if (undoRedo.getUndoStack().empty())
        pushPolyline();
}

void gwCutClosePolyline::addPoint(const point3f& p, unsigned int face)
{
    beginEdit();
    polyline.controlPoints.emplace_back(p, face, 0u);
    pushPolyline();
    refreshLine();
}

void gwCutClosePolyline::onUndo(const SYSTEM::INPUT::inputEvent*) { undoRedo.undo(); }
void gwCutClosePolyline::onRedo(const SYSTEM::INPUT::inputEvent*) { undoRedo.redo(); }

void gwCutClosePolyline::onClear(const SYSTEM::INPUT::inputEvent*)
{
    // Clearing an empty line would only add an undo step that changes nothing.
    if (polyline.controlPoints.empty())
        return;
    beginEdit();
    polyline.clear();
    pushPolyline();
    refreshLine();
}

// Works in four steps: fit a plane to the line, split the surface into pieces along the line's
// faces, delete the chosen piece together with those faces, then fill the opening. Each failing
// path sets lastError and leaves the mesh with its former content.
bool gwCutClosePolyline::cutInside(editMeshNode* node)
{
    const auto& cps = polyline.controlPoints;
    if (node == nullptr || cps.size() < 3) {
        lastError = text(fewPointsText);
        return false;
    }
    // The line's mean plane (Newell's normal) and a frame in it.
    point3f c(0.0f, 0.0f, 0.0f), n(0.0f, 0.0f, 0.0f);
    // Sums over the closed line, the last point joining the first. For the unit square (0,0,0)
    // (1,0,0) (1,1,0) (0,1,0) only the third edge adds to z, (1 - 0) * (1 + 1) = 2, so n is
    // (0,0,2): twice the area, along the normal.
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const point3f& a = cps[i].position;
        const point3f& b = cps[(i + 1) % cps.size()].position;
        c = c + a;
        n = n + point3f((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    c = c * (1.0f / float(cps.size()));
    // Points on one straight line enclose no area and give a length near zero. Written as a
    // negation so that a NaN length is refused too.
    if (!(n.length() > 1e-9f)) {
        lastError = text(fewPointsText);
        return false;
    }
    n = n.normalized();
    // Picks an axis that is not nearly parallel to n, as the cross product would otherwise come
    // close to zero. For n = (0,0,1) the helper is the x axis, which gives u = (0,1,0) and v =
    // (-1,0,0).
    const point3f helper = std::abs(n.x) < 0.9f ? point3f(1, 0, 0) : point3f(0, 1, 0);
    const point3f u = n.cross(helper).normalized(), v = n.cross(u);
    std::vector<std::pair<float, float>> poly;
    for (const auto& cp : cps)
        poly.emplace_back((cp.position - c).dot(u), (cp.position - c).dot(v));

    MESH::editMesh& m = *node->getEditMesh();
    if (m.getNeedUpdateEVEF())
        m.computeEVEF();
    // Ignores the depth along n, so faces on the far side of the model can count as inside too.
    // This is why the test only ranks the pieces and does not itself decide which faces go.
    auto inside = [&](ulong32 f) {
        const point3f q = faceCentre(m, f) - c;
        return insidePolygon(poly, q.dot(u), q.dot(v));
    };
    // The faces the line runs over (sampled finely) bound the cut; when two
    // of them meet only at a corner an edge path slips between them, so a
    // line that does not separate the surface is tried again widened by the
    // ring of faces round those corners.
    std::vector<ulong32> lineFaces;
    {
        MESH::ALGO::DISTANCE::meshDistance surface(m);
        // Refined on a copy, so the user's line and its undo records keep the picked points.
        // Several samples may land on one face; the repeats do no harm, as the list only sets
        // flags and fills a set.
        MESH::EDITING::MODIFIER::polylineDescriptor fine = polyline;
        fine.refine(0.1f, true);
        for (const auto& cp : fine.controlPoints) {
            point3f closest;
            ulong32 face = 0;
            if (surface.closestPoint(cp.position, closest, face) && face < m.fn())
                lineFaces.push_back(face);
        }
    }
    // barrier marks the faces the flood fill may not enter; piece holds the number of the piece a
    // face belongs to, -1 while unvisited.
    std::vector<std::uint8_t> barrier(m.fn(), 0);
    std::vector<std::int32_t> piece(m.fn(), -1);
    std::int32_t chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        // Both tables start afresh, as the second pass numbers its pieces from zero against a
        // wider barrier.
        std::fill(barrier.begin(), barrier.end(), std::uint8_t(0));
        std::fill(piece.begin(), piece.end(), -1);
        if (pass == 0) {
            for (ulong32 f : lineFaces)
                barrier[f] = 1;
        } else {
            // Holds the corner vertices of the line's faces; the loop after it marks every live
            // face that uses one of them.
            std::set<ulong32> ring;
            for (ulong32 f : lineFaces)
                for (ulong32 i = 0; i < m.fVNum(f); ++i)
                    ring.insert(m.fV(f, i));
            for (ulong32 f = 0; f < m.fn(); ++f)
                if (!m.isFaceDeleted(f))
                    for (ulong32 i = 0; i < m.fVNum(f) && !barrier[f]; ++i)
                        barrier[f] = ring.count(m.fV(f, i)) != 0;
        }
        // The line splits the rest of the surface into pieces: the largest is
        // the model around the cut; among the others the piece with most
        // faces inside the line (seen along its mean plane) is cut out.
        std::vector<std::size_t> sizes, enclosed;
        // Flood fill over neighbouring faces: each face not yet reached starts a new piece, whose
        // number is its index in sizes and enclosed.
        for (ulong32 start = 0; start < m.fn(); ++start) {
            if (m.isFaceDeleted(start) || barrier[start] || piece[start] >= 0)
                continue;
            const auto id = static_cast<std::int32_t>(sizes.size());
            sizes.push_back(0);
            enclosed.push_back(0);
            std::vector<ulong32> stack{start};
            piece[start] = id;
            while (!stack.empty()) {
                const ulong32 f = stack.back();
                stack.pop_back();
                ++sizes[id];
                enclosed[id] += inside(f) ? 1 : 0;
                for (ulong32 i = 0; i < m.f2fNum(f); ++i) {
                    const ulong32 g = m.f2f(f, i);
                    // A neighbour value outside the face range is skipped. The piece number is set
                    // on pushing, not on popping, so no face gets onto the stack twice.
                    if (g < m.fn() && piece[g] < 0 && !barrier[g] && !m.isFaceDeleted(g)) {
                        piece[g] = id;
                        stack.push_back(g);
                    }
                }
            }
        }
        std::int32_t largest = -1;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            if (largest < 0 || sizes[i] > sizes[std::size_t(largest)])
                largest = std::int32_t(i);
        // With sizes 900, 40, 3 and enclosed counts 60, 38, 0, piece 0 is left out as the largest
        // in spite of its 60, and piece 1 is chosen. On a tie the piece found first wins.
        for (std::size_t i = 0; i < sizes.size(); ++i)
            if (std::int32_t(i) != largest && enclosed[i] > 0 &&
                (chosen < 0 || enclosed[i] > enclosed[std::size_t(chosen)]))
                chosen = std::int32_t(i);
    }
    // A line that does not close on the surface leaves one piece: nothing to cut.
    if (chosen < 0) {
        lastError = text(nothingCutText);
        return false;
    }
    std::vector<ulong32> region;
    // The barrier faces go along with the piece, so a cut found in the second pass also removes
    // the wider ring.
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && (piece[f] == chosen || barrier[f]))
            region.push_back(f);
    // Taken before the first deletion: it serves the rollback if filling fails and the undo
    // history if it succeeds.
    MESH::editMesh before = m;
    std::set<ulong32> touched;
    for (ulong32 f : region) {
        for (ulong32 i = 0; i < m.fVNum(f); ++i)
            touched.insert(m.fV(f, i));
        m.deleteFace(f);
    }
    m.removeUnReferenceVertex();
    m.compact();
    m.computeEVEF();
    // The openings the cut made: border loops through a vertex of a cut face.
    std::vector<std::vector<ulong32>> loops, opened;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
    for (auto& loop : loops) {
        bool mine = false;
        for (ulong32 vtx : loop)
            mine = mine || touched.count(vtx) != 0;
        if (mine)
            opened.push_back(std::move(loop));
    }
    MESH::ALGO::HOLEFILLING::computeHoleFillingParams params;
    params.maxHoleDiameter = 0.0f;
    params.maxHoleEdges = 0;
    if (opened.empty() ||
        MESH::ALGO::HOLEFILLING::fillLoops(m, opened, params) != MESH::ALGO::HOLEFILLING::HOLE_FILLING_OK) {
        // Puts the whole mesh back, then rebuilds the derived data, which still belongs to the cut
        // state.
        m = std::move(before);
        finishMesh(*node);
        lastError = text(nothingCutText);
        return false;
    }
    // Stored only now that the cut has succeeded, so a failed try leaves no undo step.
    remember(node, std::move(before));
    m.compact();
    finishMesh(*node);
    lastFaceCount = m.liveFn();
    lastClosed = borderEdges(m) == 0;
    return true;
}

void gwCutClosePolyline::delegateJob()
{
    const bool done = cutInside(getMeshForJob(0));
    if (done) {
        // Emptying the line is recorded like any other edit, so onUndo brings the line back while
        // the cut itself stays until onUndoCut.
        beginEdit();
        polyline.clear();
        pushPolyline();
        refreshLine();
        // Must follow refreshLine, which writes the point count into the same label.
        showResult(info_, true);
    } else if (info_ != nullptr) {
        info_->setCaption(lastError, true);
    }
}

void gwCutClosePolyline::onCut(const SYSTEM::INPUT::inputEvent*) { delegateJob(); }

void gwCutClosePolyline::onUndoCut(const SYSTEM::INPUT::inputEvent*)
{
    if (undoCut())
        showResult(info_, true);
}

// ---- containers

gwWizardContainerCutCloseInterface::gwWizardContainerCutCloseInterface(SYSTEM::winBase* parent,
                                                                       const std::string& name,
                                                                       CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball), pageName(name + "Page")
{
}

gwWizardContainerCutCloseInterface::~gwWizardContainerCutCloseInterface() = default;

bool gwWizardContainerCutCloseInterface::widgetsInitWith(std::unique_ptr<gwCutCloseInterface> page, int titleText)
{
    // The page is stored and given its container and scene view before its widgets are built. It
    // must not be null, as it is used at once.
    page_ = std::move(page);
    page_->container = this;
    page_->setSceneView(getSceneView());
    return widgetsInitWithPage(*page_, titleText);
}

void gwWizardContainerCutCloseInterface::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
}

void gwWizardContainerCutCloseInterface::show() { gwWizardContainer::show(); }

void gwWizardContainerCutCloseInterface::onNew()
{
    gwWizardContainer::onNew();
    // Running total over all Next steps since the last new case.
    cuts = 0;
}

void gwWizardContainerCutCloseInterface::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    // Read before the base call, since the plane page's onNext empties the history that
    // getCutCount measures.
    if (page_ != nullptr)
        cuts += page_->getCutCount();
    gwWizardContainer::onNext(event);
}

bool gwWizardContainerCutClosePlane::widgetsInit()
{
    // The page is named after its container: a container called "cut" gets a page called
    // "cutPage". It shares the container's trackball and state.
    return widgetsInitWith(std::make_unique<gwCutClosePlane>(this, getTrackball(), pageName, getMyState()),
                           planeTitleText);
}

bool gwWizardContainerCutClosePolyline::widgetsInit()
{
    return widgetsInitWith(std::make_unique<gwCutClosePolyline>(this, getTrackball(), pageName, getMyState()),
                           lineTitleText);
}

} // namespace NUX::COMMON
