/*
 * Proposes a connector for each pair of neighbouring crowns, lets the user select, delete and
 * reshape them, and stitches them to the crowns on Next. itsPossibleToShow fills pairs_, propose
 * turns each pair into a creation and a request record, and makeEditors puts a modifier over the
 * two. All of these are kept under the jaw and the position of the pair's first tooth, and
 * picking, selection, dragging and deletion address a connector by that slot. The 3D view is
 * shared with other pages, so bindView claims it while the step shows and unbindView gives it
 * back. The job receives the connectors only in writeBack.
 */
#include "restoration/steps/gwConnection.h"

#include "restoration/design/toothComputationRun.h"
#include "restoration/job/connectionDescriptor.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/gui/winMain.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::point3;
using MESH::EDITING::editMeshNode;

gwConnection::gwConnection(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwConnection", 508), gSelectionParametersManagerInterface(&workingTreatment),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(508)), gate_(static_cast<GUI::widget*>(this))
{
    // Kept as a member so that unbindView can compare the view's callback with it and remove only
    // its own.
    pickHook_ = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(this, SYSTEM::stubOf<&gwConnection::onPick>));
}

gwConnection::~gwConnection()
{
    if (keysHost_ != nullptr) {
        // The delegate is built again for the removal, so its object and method must match those
        // registered in findStepWidgets.
        SYSTEM::INPUT::inputEventDelegate keys(this, SYSTEM::stubOf<&gwConnection::onKeyDown>);
        keysHost_->unRegisterAbsoluteInputEventCallBack(SYSTEM::INPUT::KEY_UP, keys);
    }
    // The view may live on with pointers to drags_ and to the connector meshes, so they are
    // withdrawn while the members still exist.
    unbindView();
    scene.clear();
}

bool gwConnection::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    status_ = findWidget<GUI::label>(p + "gStatus");
    propose_ = findWidget<GUI::button>(p + "gPropose");
    all_ = findWidget<GUI::button>(p + "gSelectAll");
    none_ = findWidget<GUI::button>(p + "gSelectNone");
    delete_ = findWidget<GUI::button>(p + "gDelete");
    if (!missing_.empty())
        return false;
    bindClick<&gwConnection::onPropose>(propose_, this);
    bindClick<&gwConnection::onDelete>(delete_, this);
    addCommand(propose_);
    // The selection has no label here: the step's own lists the connectors.
    if (!initWidget(application(), getGui(), p, nullptr, nullptr, all_, none_, true)) {
        missing_.push_back(p + "gToothParam_*");
        return false;
    }
    // Propose needs only an idle step, but Delete needs a selection as well, so it follows the
    // selection rule.
    followSelection(delete_);
    // keysHost_ stays null when there is no main window, and the destructor takes that as the sign
    // that no key callback was registered.
    if (GUI::guiController* gui = getGui(); gui != nullptr && (keysHost_ = gui->getMainWindow()) != nullptr) {
        SYSTEM::INPUT::inputEventDelegate keys(this, SYSTEM::stubOf<&gwConnection::onKeyDown>);
        keysHost_->registerAbsoluteInputEventCallBack(SYSTEM::INPUT::KEY_UP, keys);
    }
    return true;
}

bool gwConnection::widgetsInit()
{
    attachScene(scene, gate_);
    // Puts the selection arrows under this page's scene, so they are drawn along with its models.
    arrowNode().connect(&scene.root(), false);
    return gwStepWindow::widgetsInit();
}

void gwConnection::setGuiLanguage()
{
    if (propose_ != nullptr)
        propose_->setCaption(text(proposeText), true);
    if (all_ != nullptr)
        all_->setCaption(text(selectAllText), true);
    if (none_ != nullptr)
        none_->setCaption(text(selectNoneText), true);
    if (delete_ != nullptr)
        delete_->setCaption(text(deleteText), true);
    refreshStatus();
    if (label_ == nullptr)
        return;
    // Built from pairs_ and not from the records, so a pair whose connector could not be made is
    // listed too. Pairs (3,4) and (4,5) give two entries, and the number of position 4 appears in
    // both.
    wstring text_;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (const auto& [a, b] : pairs_[jaw])
            text_ += (text_.empty() ? u"" : u", ") + GUI::widen(std::to_string(fdiNumber({jaw, a}))) + u"-" +
                     GUI::widen(std::to_string(fdiNumber({jaw, b})));
    label_->setCaption(text_, true);
}

void gwConnection::refreshStatus()
{
    if (status_ == nullptr)
        return;
    wstring s;
    // The failure text is put before the first number only: failures 14 and 24 read as the text,
    // then "14, 24". Without failures the status is cleared.
    for (unsigned n : failed_)
        s += (s.empty() ? text(failedText) + u" " : u", ") + GUI::widen(std::to_string(n));
    status_->setCaption(s, true);
}

bool gwConnection::itsPossibleToShow(bool report)
{
    onNew();
    // The order matters: the teeth are listed only when there is a job and the pair search
    // succeeded. The empty argument means that no further check is made per tooth.
    const bool ok = job != nullptr && findNeighbourPairs(*job, pairs_) && listReadyTeeth({});
    return acceptListedTeeth(ok, report);
}

void gwConnection::show()
{
    showBuiltOnce(built_, [&] {
        propose();
        frameTeeth();
    });
    // Runs on every show and not just the first, because another page may have taken the shared
    // view meanwhile; the selection starts empty each time.
    if (built_) {
        bindView();
        clearSelection();
    }
}

bool gwConnection::update()
{
    applicationInterface* app = application();
    const workSheet* sheet = app != nullptr ? app->getWorkSheet() : nullptr;
    // Without a work sheet the value 2 shows the arrows of both jaws.
    renderArrow(sheet != nullptr ? sheet->shownArches.cV() : 2u);
    // The 3D view is shared by the pages: its drags come here while the step shows.
    if (built_ && gate_.isPageShown())
        bindView();
    return gwStepWindow::update();
}

// Takes the manipulator on every call, but the pick callback only when the view is new. The first
// proposal is drawn before any view is bound, so its connectors are not pickable yet; refreshScene
// registers them, and for that pickView_ has to be set first.
void gwConnection::bindView()
{
    if (GUI::sceneView* view = getSceneView()) {
        boundView_ = view;
        view->setManipulator(&drags_);
        if (pickView_ != view) {
            pickView_ = view;
            view->pickCallback = pickHook_;
            refreshScene();
        }
    }
}

// Gives back only what is still this page's own, since another page may already have put its
// manipulator or callback into the view. The connector records must still exist here, because the
// pickables are removed by the address of their meshes.
void gwConnection::unbindView()
{
    held_ = {};
    if (boundView_ != nullptr && boundView_->getManipulator() == &drags_)
        boundView_->setManipulator(nullptr);
    boundView_ = nullptr;
    if (pickView_ != nullptr) {
        for (auto& jaw : requests_)
            for (auto& r : jaw)
                if (r != nullptr)
                    pickView_->removePickable(&r->geometry.connectorMesh);
        if (pickView_->pickCallback == pickHook_)
            pickView_->pickCallback = {};
        pickView_ = nullptr;
    }
}

// A connector is selected through the first tooth of its pair. With pairs (3,4) and (4,5) built,
// positions 3 and 4 can be chosen and 5 cannot.
bool gwConnection::isSelectable(std::uint32_t jaw, std::uint32_t position) const
{
    const auto& r = requests_[jaw & 1u][position & 15u];
    return built_ && r != nullptr && hasFaces(&r->geometry.connectorMesh);
}

MESH::meshBox gwConnection::getToothBox(std::uint32_t jaw, std::uint32_t position) const
{
    const auto& r = requests_[jaw & 1u][position & 15u];
    return r != nullptr ? r->geometry.connectorMesh.getEditMesh()->computeBoundingBox() : MESH::meshBox();
}

// The direction depends on the jaw alone. With the arrow constants, an upper connector centred at
// y = 5 has its arrow's base at y = -11 and its tip at y = -1.
point3<float> gwConnection::getToothDirection(std::uint32_t jaw, std::uint32_t) const
{
    return point3<float>(0.0f, jaw == 0 ? 1.0f : -1.0f, 0.0f);
}

// No tooth parameter is offered for a connector; the shared selection code serves here for the
// selection, its arrows and its buttons.
void gwConnection::filterParameters(parameterVisibility& parameters) const { parameters.shown.fill(false); }

// The picked mesh is matched by address against the stored connectors, so a hit on anything else
// changes nothing. The modifier keys go along, and updateSelection decides what they mean.
void gwConnection::onPick(GUI::sceneView* view)
{
    if (view == nullptr || view != pickView_ || isBusy() || !gate_.isPageShown())
        return;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            if (const auto& r = requests_[jaw][p]; r != nullptr && &r->geometry.connectorMesh == view->pickedMesh) {
                updateSelection(jaw, p, view->pickedModifiers);
                return;
            }
}

void gwConnection::deleteSelectedConnectors()
{
    // The held handle could belong to a slot that is about to be emptied.
    held_ = {};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            if (!isSelected(jaw, p))
                continue;
            removeSelection(jaw, p);
            if (pickView_ != nullptr && requests_[jaw][p] != nullptr)
                pickView_->removePickable(&requests_[jaw][p]->geometry.connectorMesh);
            // The editor works on the two records, so it goes before them.
            editors_[jaw][p].reset();
            requests_[jaw][p].reset();
            creations_[jaw][p].reset();
            auto& pairs = pairs_[jaw];
            // Dropping the pair takes it out of the label as well. Deleting slot 3 of (3,4) and
            // (4,5) leaves (4,5), so tooth 4 keeps its connector to tooth 5.
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [p](const auto& ab) { return ab.first == p; }),
                        pairs.end());
        }
    clearSelection();
    refreshScene();
    setGuiLanguage();
}

// The Delete key comes through here too and does not pass through the button's enabled state, so
// the busy check has to be made again.
void gwConnection::onDelete(const SYSTEM::INPUT::inputEvent*)
{
    if (!isBusy() && built_)
        deleteSelectedConnectors();
}

// While a text field has the keyboard, Delete belongs to the text, and an open modal window keeps
// the keys from the page behind it.
bool gwConnection::keysBlocked() const
{
    const GUI::guiController* gui = getGui();
    return gui != nullptr && (gui->thereIsTexteditWithFocusEnter() || gui->getModalWindow() != nullptr);
}

// Registered for KEY_UP despite its name, so holding the key down deletes once, on release. The
// callback sits on the main window, which is why the guards must decide whether this step is
// meant.
void gwConnection::onKeyDown(const SYSTEM::INPUT::inputEvent* event)
{
    constexpr std::int32_t deleteKey = 46;
    if (event == nullptr || event->keyCode != deleteKey || !selectionShown() || keysBlocked())
        return;
    onDelete(event);
}

// Must run again whenever the records are replaced, because each editor keeps pointers into them.
// A slot gets an editor only when both of its records exist.
void gwConnection::makeEditors()
{
    held_ = {};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            editors_[jaw][p].reset();
            if (requests_[jaw][p] == nullptr || creations_[jaw][p] == nullptr)
                continue;
            editors_[jaw][p] = std::make_unique<DENTALENGINE::connectorModifier>();
            editors_[jaw][p]->set(creations_[jaw][p].get(), &requests_[jaw][p]->geometry, p, jaw);
        }
}

namespace {

point3<float> rayOrigin(const MESH::EDITING::ray3f& r) { return {r.origin[0], r.origin[1], r.origin[2]}; }
// Normalised because grab uses the dot product with it as a length along the ray.
point3<float> rayDirection(const MESH::EDITING::ray3f& r)
{
    return point3<float>(r.direction[0], r.direction[1], r.direction[2]).normalized();
}

} // namespace

// Looks through the contact points and outline points of all connectors and holds the one nearest
// to the ray, provided it lies closer than grabRadius. Returns false with nothing held otherwise.
bool gwConnection::grab(const MESH::EDITING::ray3f& ray)
{
    held_ = {};
    if (isBusy() || !built_ || !gate_.isPageShown())
        return false;
    const point3<float> o = rayOrigin(ray), d = rayDirection(ray);
    float best = grabRadius;
    auto consider = [&](const point3<float>& p, std::uint32_t jaw, std::uint32_t slot, unsigned end, std::int32_t i) {
        const point3<float> rel = p - o;
        // Splits the way to the point into a part along the ray and a rest across it. For a ray
        // from the origin along z and a point (0.3, 0.4, 10), along is 10 and off is 0.5. A
        // negative along means the point lies behind the ray's start.
        const float along = rel.dot(d);
        if (along < 0.0f)
            return;
        const float off = (rel - d * along).length();
        // Strictly smaller, so on a tie the point considered first stays. For each end that is the
        // contact point, which is tested before its outline points.
        if (off < best) {
            best = off;
            held_ = {std::int32_t(jaw), std::int32_t(slot), end, i};
        }
    };
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            const DENTALENGINE::connectorModifier* e = editors_[jaw][p].get();
            if (e == nullptr)
                continue;
            for (unsigned end = 0; end < 2; ++end) {
                // The index -1 marks the contact point itself; dragTo tells the two kinds of
                // handle apart by its sign.
                consider(e->creation()->contactPoints[end], jaw, p, end, -1);
                const auto& points = e->geometry()->controlPolylines[end].controlPoints;
                for (std::size_t i = 0; i < points.size(); ++i)
                    consider(points[i].position, jaw, p, end, std::int32_t(i));
            }
        }
    return held_.slot >= 0;
}

// Moves the held handle to where the ray meets the crown on its end of the connector, so the
// handle stays on that crown's surface. A ray that misses the crown changes nothing and keeps the
// hold, so the drag can go on when it meets the crown again.
bool gwConnection::dragTo(const MESH::EDITING::ray3f& ray)
{
    if (held_.slot < 0 || isBusy())
        return false;
    DENTALENGINE::connectorModifier* e = editors_[std::size_t(held_.jaw)][std::size_t(held_.slot)].get();
    if (e == nullptr)
        return false;
    editMeshNode* crown = e->creation()->crownMeshes[held_.end];
    point3<float> hit;
    ulong32 face = 0;
    float t = 0;
    if (crown == nullptr || !crown->getRayIntersect(rayOrigin(ray), rayDirection(ray), hit, face, t))
        return false;
    const bool moved = held_.point < 0 ? e->moveEndPoint(held_.end, hit, std::uint32_t(face))
                                       : e->moveOutlinePoint(held_.end, std::size_t(held_.point), hit,
                                                             std::uint32_t(face));
    if (moved) {
        // The mesh is changed in place and keeps its address, so the scene and the pick list need
        // no rebuild, only new normals and render data.
        editMeshNode& m = e->geometry()->connectorMesh;
        m.getEditMesh()->computeNormals(true);
        m.invalidateRenderData();
        refresh();
    }
    return moved;
}

// Rebuilds every record from pairs_ and the job's crowns. A pair that fails is noted by its first
// tooth and the others still get their connector; the result is true when none failed.
bool gwConnection::propose()
{
    failed_.clear();
    // The editors work on the records rebuilt below.
    for (auto& jawEditors : editors_)
        for (auto& e : jawEditors)
            e.reset();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        for (auto& c : creations_[jaw])
            c.reset();
        for (auto& r : requests_[jaw])
            r.reset();
        for (const auto& [a, b] : pairs_[jaw]) {
            editMeshNode* crowns[2] = {job->tooth(jaw, a)->getReconstructionTypeMesh(),
                                       job->tooth(jaw, b)->getReconstructionTypeMesh()};
            auto creation = std::make_unique<DENTALENGINE::connectorCreationDescriptor>();
            // The connector's height runs along the occlusal direction.
            const point3<float> insertion = job->tooth(jaw, a)->insertionDirection;
            // The up direction is the reverse of the first tooth's insertion direction, and the
            // second tooth's is not consulted. An insertion of (0, 1, 0) gives (0, -1, 0), which
            // is also the upper jaw's default when the tooth has none.
            creation->upDirection = insertion.length() > 0.0f ? insertion * -1.0f
                                    : jaw == 0                 ? point3<float>(0, -1, 0)
                                                               : point3<float>(0, 1, 0);
            creation->halfWidth = halfWidth;
            creation->halfHeight = halfHeight;
            creation->sampleCount = 8;
            auto request = std::make_unique<DENTALENGINE::connectorGeometryRequest>();
            // Both crowns are tested before they are dereferenced for the contact points, so a
            // tooth without a mesh counts as a failed pair.
            bool built = hasFaces(crowns[0]) && hasFaces(crowns[1]) &&
                         DENTALENGINE::computeConnectorContactPoints(*crowns[0], *crowns[1], 1.0f, *creation);
            if (built) {
                // The request keeps a plain pointer to the creation record. Moving the unique_ptr
                // into creations_ does not move the record, so the pointer holds for as long as
                // that slot does.
                request->creation = creation.get();
                request->shape = &shape_;
                DENTALENGINE::makeConnectorGeometry(*request);
                built = request->status == 0;
            }
            if (!built) {
                failed_.push_back(fdiNumber({jaw, a}));
                continue;
            }
            creations_[jaw][a] = std::move(creation);
            requests_[jaw][a] = std::move(request);
        }
    }
    makeEditors();
    refreshScene();
    refreshStatus();
    return failed_.empty();
}

void gwConnection::onPropose(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy() || !built_)
        return;
    // The automatic set again: every neighbour pair, the deleted ones too.
    clearSelection();
    if (job != nullptr)
        findNeighbourPairs(*job, pairs_);
    // Builds every connector from scratch, so shapes changed by dragging are given up as well.
    propose();
}

void gwConnection::refreshScene()
{
    // The stored connectors are taken off the pick list first, because the loop below adds each of
    // them again and would otherwise enter it twice.
    if (pickView_ != nullptr)
        for (auto& jaw : requests_)
            for (auto& r : jaw)
                if (r != nullptr)
                    pickView_->removePickable(&r->geometry.connectorMesh);
    scene.clear();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        const auto j = static_cast<workSheet::CROWN_SET>(jaw);
        for (std::uint32_t p = 0; p < 16; ++p) {
            // Crowns are drawn from the job and are not made pickable; only connectors are
            // registered with the view.
            editMeshNode* crown = handlesTooth(*job->tooth(jaw, p)) ? job->tooth(jaw, p)->getReconstructionTypeMesh()
                                                                    : nullptr;
            if (hasFaces(crown))
                scene.addModelFromMesh(COMMON::displaySG::MESH_RESTORATION, j,
                                       scene.getSize(COMMON::displaySG::MESH_RESTORATION, j), crown, 0, 0, false);
            if (auto& r = requests_[jaw][p]; r != nullptr && hasFaces(&r->geometry.connectorMesh)) {
                editMeshNode& m = r->geometry.connectorMesh;
                // A new connector is built hidden; the step shows it.
                m.setVisible(true);
                m.getEditMesh()->computeNormals(true);
                m.invalidateRenderData();
                scene.addModelFromMesh(COMMON::displaySG::MESH_RESTORATION, j,
                                       scene.getSize(COMMON::displaySG::MESH_RESTORATION, j), &m, 0, 0, false);
                if (pickView_ != nullptr)
                    pickView_->addPickable(&m);
            }
        }
    }
    refresh();
}

// Only the crowns of the listed teeth set the frame; when none has a mesh the camera is left
// alone.
void gwConnection::frameTeeth()
{
    if (getSceneView() == nullptr)
        return;
    MESH::meshBox box;
    bool any = false;
    for (const toothRef& t : teeth_) {
        const editMeshNode* crown = job->tooth(t.jaw, t.position)->getReconstructionTypeMesh();
        if (!hasFaces(crown))
            continue;
        const MESH::meshBox b = crown->getEditMesh()->computeBoundingBox();
        addBox(box, b);
        any = true;
    }
    if (any)
        frameBox(box, 0.7f);
}

// Fills the connector descriptors of the working copy, stitches each jaw and leaves the step only
// when nothing failed. When it stays, the message names the first tooth of each pair concerned.
void gwConnection::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || teeth_.empty())
        return;
    // Every proposed connector stitched to its crowns, or the step stays.
    std::vector<unsigned> unstitched;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        jawConnectors connectors;
        for (std::uint32_t p = 0; p < 16; ++p) {
            connectionDescriptor* d = workingTreatment.connector(jaw, p);
            // Every slot is marked as unused first, so that a connector deleted since an earlier
            // attempt does not keep its old teeth.
            d->indexTooth0 = d->indexTooth1 = 0xFFFFFFFFu;
            if (requests_[jaw][p] == nullptr)
                continue;
            connectors.creations[p] = creations_[jaw][p].get();
            connectors.geometries[p] = &requests_[jaw][p]->geometry;
            // The slot gives only the first tooth; the second has to be looked up in the pair
            // list.
            for (const auto& [a, b] : pairs_[jaw])
                if (a == p) {
                    d->indexTooth0 = a;
                    d->indexTooth1 = b;
                }
            d->mesh[0] = requests_[jaw][p]->geometry.connectorMesh;
        }
        for (std::uint32_t slot : stitchJawConnectors(workingTreatment, jaw, connectors).unstitched)
            unstitched.push_back(fdiNumber({jaw, slot}));
    }
    // Failures from the proposal come first in the message: with 14 not built and 24 not stitched,
    // only 14 is named, under the text for failed proposals.
    if (!failed_.empty() || !unstitched.empty()) {
        wstring s = text(failed_.empty() ? stitchFailedText : failedText);
        for (unsigned n : failed_.empty() ? unstitched : failed_)
            s += u" " + GUI::widen(std::to_string(n));
        informText(s);
        return;
    }
    // The connectors belong to the step as a whole, so the last tooth is made current before the
    // base class moves on. The check for an empty list above keeps this subtraction from wrapping
    // around.
    current_ = teeth_.size() - 1;
    gwStepWindow::onNext(event);
}

void gwConnection::onPrev(const SYSTEM::INPUT::inputEvent* event) { prevFromFirstTooth(event); }

// The sixth and seventh of cloneTo's eight positional flags are raised here, where the adaption
// step raises the fourth.
void gwConnection::writeBack(std::vector<wstring>& files)
{
    workingTreatment.cloneTo(job, files, false, false, false, false, false, true, true, false);
}

void gwConnection::resetStep()
{
    // Has to come first: it finds the pickables through the records that are released further
    // down.
    unbindView();
    clearSelection();
    built_ = false;
    failed_.clear();
    for (auto& jawEditors : editors_)
        for (auto& e : jawEditors)
            e.reset();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        for (auto& c : creations_[jaw])
            c.reset();
        for (auto& r : requests_[jaw])
            r.reset();
    }
    scene.clear();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerConnection::gwWizardContainerConnection(SYSTEM::winBase* parent, treatment* job_,
                                                         CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerConnection", gwConnection::titleText)
{
}

// getTrackball hands the container's camera to the page.
std::unique_ptr<gwStepWindow> gwWizardContainerConnection::createWindow()
{
    return std::make_unique<gwConnection>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
