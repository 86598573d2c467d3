/*
 * Lets finished restoration meshes be reshaped in a cloned treatment and copies only those meshes
 * back. A slot table, one entry per jaw and tooth position, names the mesh kind that may be edited
 * and the kinds that are drawn; it has to be filled before itsPossibleToshow clones the job.
 * Entering the sculpt state then runs show, which builds the scene, makes the editable meshes
 * pickable and activates the brush. Strokes change the working copy, onNext clones the edited
 * lists into the job, and onNew empties the working copy and the slots. The container at the end
 * creates the page and passes on the question whether it can be shown.
 */
#include "restoration/steps/gwMySculpt.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/modelSet.h"
#include "framework_types/workSheet.h"
#include "restoration/job/connectionDescriptor.h"
#include "restoration/job/toothTreatment.h"

#include <limits>

namespace NUX::PONTICA {

using COMMON::displaySG;
using MESH::EDITING::editMeshNode;

namespace {

// The show flag that goes with an edit kind: the editable mesh is shown
// only when its slot shows that kind of mesh.
int showFlagOf(std::int32_t kind)
{
    switch (kind) {
    case gwMySculpt::EDIT_ADAPTED:
        return gwMySculpt::SHOW_ADAPTED;
    case gwMySculpt::EDIT_SHRUNK:
        return gwMySculpt::SHOW_SHRUNK;
    case gwMySculpt::EDIT_MINIMUM_THICKNESS:
        return gwMySculpt::SHOW_MINIMUM_THICKNESS;
    case gwMySculpt::EDIT_MERGED:
        return gwMySculpt::SHOW_MERGED;
    default:
        // EDIT_NONE and unlisted kinds have no flag. Callers test for EDIT_NONE first, so an empty
        // slot never asks about flag 0.
        return 0;
    }
}

// Only the first mesh of a list counts. A null list and an empty one are answered before meshes[0]
// is touched.
bool hasFaces(const modelDataBase* list)
{
    return list != nullptr && !list->meshes.empty() && list->meshes[0].getEditMesh()->liveFn() > 0;
}

} // namespace

// The job is a plain pointer the page does not own. It may be null: the slot fillers,
// itsPossibleToshow, show and onNext each test it first.
gwMySculpt::gwMySculpt(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_,
                       const std::string& name_)
    : gwSculpt(parent, camera, name_, sculptState), job(job_)
{
}

gwMySculpt::~gwMySculpt()
{
    // The delegate points at this page, so it is dropped before anything else is torn down; a
    // state change can then no longer call evaluateVisible on a dying page.
    visibleRule_.evaluationDelegate = {};
    visibleRule_.disconnect();
    // The pickables are addresses inside workingTreatment, which dies with the page, so the view
    // has to forget them now.
    if (getSceneView() != nullptr)
        for (editMeshNode* m : pickables_)
            getSceneView()->removePickable(m);
    // The scene points into the working copy: it goes first.
    scene.clear();
}

bool gwMySculpt::widgetsInit()
{
    if (!gwSculpt::widgetsInit())
        return false;
    applicationInterface* app = frameworkApplication();
    // Without a state manager there is no state to follow. The widgets are still usable, so this
    // counts as success, but the visibility rule stays unconnected.
    if (app == nullptr || app->stateManager == nullptr)
        return true;
    using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
    visibleRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
    // The rule passes itself as the argument, so evaluateVisible writes its answer into the same
    // rule that called it.
    visibleRule_.evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate1(
        this, SYSTEM::stubOf<&gwMySculpt::evaluateVisible>, SYSTEM::toArgument(&visibleRule_)));
    // Evaluated once by hand, so a page created while its state is already current does not wait
    // for the next state change.
    visibleRule_.setDirty();
    visibleRule_.evaluate();
    return true;
}

// Only the change from false to true calls show. A second evaluation while the state is still 1087
// finds visibleNow_ true and leaves the scene alone; leaving the state sets it back, so the next
// entry builds again.
void gwMySculpt::evaluateVisible(SYSTEM::engineBase<bool>* rule)
{
    applicationInterface* app = frameworkApplication();
    const bool now =
        app != nullptr && app->stateManager != nullptr && app->stateManager->currentState.cV() == sculptState;
    rule->setValue(now);
    const bool entered = now && !visibleNow_;
    // Stored before show runs, so an evaluation triggered from inside show does not count as
    // another entry.
    visibleNow_ = now;
    if (entered)
        show();
}

// The same kind, jaw and position asked of the job and of the working copy give a matching pair of
// lists; itsPossibleToshow and onNext rely on this to clone in either direction.
modelDataBase* gwMySculpt::listOf(treatment& from, std::int32_t kind, std::uint32_t jaw,
                                  std::uint32_t position)
{
    toothTreatment* t = from.tooth(jaw, position);
    if (t == nullptr)
        return nullptr;
    switch (kind) {
    case EDIT_ADAPTED:
        return &t->CrownAdapted;
    case EDIT_SHRUNK:
        return &t->CrownShrink;
    case EDIT_MINIMUM_THICKNESS:
        return &t->CrownMinimumTickness;
    case EDIT_MERGED:
        // Merged meshes belong to the slot's merged job and not to the tooth, and a slot may have
        // none.
        return from.mergedJob(jaw, position) != nullptr ? &from.mergedJob(jaw, position)->mesh : nullptr;
    default:
        return nullptr;
    }
}

editMeshNode* gwMySculpt::editableMesh(std::uint32_t jaw, std::uint32_t position) const
{
    if (jaw >= 2 || position >= 16)
        return nullptr;
    // Slots run jaw by jaw: jaw 1, position 3 is entry 19. The range test above keeps the index
    // within the 32 entries.
    const sculptSlot& s = sculptSlots[jaw * 16 + position];
    // Both settings have to agree: a slot with EDIT_SHRUNK but only SHOW_ADAPTED set has no
    // editable mesh.
    if (s.editKind == EDIT_NONE || !s.show.isSet(showFlagOf(s.editKind)))
        return nullptr;
    // The cast is needed because listOf also serves callers that write. Nothing changes here, but
    // the returned pointer lets the caller edit the working copy.
    modelDataBase* list = listOf(const_cast<treatment&>(workingTreatment), s.editKind, jaw, position);
    return hasFaces(list) ? &list->meshes[0] : nullptr;
}

// Goes through jaw 0 before jaw 1, each by position, so the first entry, which buildScene gives to
// the page, is predictable. The pointers lead into the working copy's lists, so ask again after
// that copy has been cloned into or reset.
std::vector<editMeshNode*> gwMySculpt::editableMeshes() const
{
    std::vector<editMeshNode*> out;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            if (editMeshNode* m = editableMesh(jaw, p))
                out.push_back(m);
    return out;
}

// Reads the job, because the working copy is filled only later by itsPossibleToshow. Slots without
// a merged mesh are left as they were, not cleared.
void gwMySculpt::slotsForMergedJobs()
{
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            sculptSlot& s = sculptSlots[jaw * 16 + p];
            const mergedJobDescriptor* m = job != nullptr ? job->mergedJob(jaw, p) : nullptr;
            if (m == nullptr || !hasFaces(&m->mesh))
                continue;
            // Kind and flag are set together, since editableMesh needs both.
            s.editKind = EDIT_MERGED;
            s.show.setFlag(SHOW_MERGED);
        }
}

void gwMySculpt::slotsAfterShrinking()
{
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            const toothTreatment* t = job != nullptr ? job->tooth(jaw, p) : nullptr;
            if (t == nullptr)
                continue;
            sculptSlot& s = sculptSlots[jaw * 16 + p];
            switch (t->reconstructionType) {
            case 0:
            case 3:
                s.editKind = EDIT_SHRUNK;
                s.show.setFlag(SHOW_BORDER | SHOW_MINIMUM_THICKNESS | SHOW_SHRUNK);
                break;
            case 1:
            case 4:
                s.editKind = EDIT_ADAPTED;
                s.show.setFlag(SHOW_BORDER | SHOW_MINIMUM_THICKNESS | SHOW_ADAPTED);
                break;
            // Here the minimum-thickness mesh is itself the editable one, so buildScene takes it
            // from the working copy; for the other types the same flag only draws the job's mesh.
            case 2:
                s.editKind = EDIT_MINIMUM_THICKNESS;
                s.show.setFlag(SHOW_INTERFACE | SHOW_BORDER | SHOW_MINIMUM_THICKNESS);
                break;
            // Other types leave the slot untouched, which means EDIT_NONE after onNew.
            default:
                break;
            }
        }
}

bool gwMySculpt::itsPossibleToshow()
{
    if (job == nullptr)
        return false;
    // This comes before the slot loop, which looks up its target lists inside the working copy.
    job->cloneTo(&workingTreatment);
    // The editable meshes become the working copy's own; the others stay
    // the job's and are only drawn.
    std::vector<wstring> files;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            const sculptSlot& s = sculptSlots[jaw * 16 + p];
            if (s.editKind == EDIT_NONE || !s.show.isSet(showFlagOf(s.editKind)))
                continue;
            modelDataBase* from = listOf(*job, s.editKind, jaw, p);
            modelDataBase* to = listOf(workingTreatment, s.editKind, jaw, p);
            if (from != nullptr && to != nullptr)
                from->cloneTo(to, files);
        }
    // Asks the working copy and not the slot table: a slot may be set up although its mesh is
    // absent or has no faces.
    if (!editableMeshes().empty())
        return true;
    // This also clears the slots, so the opener has to fill them again before asking a second
    // time.
    onNew();
    applicationInterface* app = frameworkApplication();
    SYSTEM::winBase::messageBox(app != nullptr ? wstring(app->getCaption()) : wstring(),
                                text(nothingToSculptText), GUI::MB::OK | GUI::MB::ICONINFORMATION);
    return false;
}

void gwMySculpt::buildScene()
{
    // The old meshes leave the view before the list is emptied; afterwards nothing would remember
    // which ones to remove.
    if (getSceneView() != nullptr)
        for (editMeshNode* m : pickables_)
            getSceneView()->removePickable(m);
    pickables_.clear();
    distanceTypes.fill(false);
    const std::vector<editMeshNode*> editable = editableMeshes();
    // The page's own bookkeeping (stroke count, the brush's first mesh);
    // the scene is laid out here in full.
    setModel(editable.empty() ? nullptr : editable.front(), nullptr);
    scene.clear();
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->getWorkSheet() != nullptr)
        if (modelSet* set = app->getWorkSheet()->getOriginalModelSet())
            for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
                // The jaws as the work sheet has them, drawn for reference.
                stones_[jaw] = set->getMesh(jaw, true);
                // The scene receives the address of the copy, which is why the copy lives in a
                // member and not on the stack.
                if (stones_[jaw].getEditMesh()->liveFn() > 0)
                    scene.addStoneFromMesh(static_cast<workSheet::CROWN_SET>(jaw), &stones_[jaw], 0, 0);
            }
    // Pairs each show flag with the kind whose list it draws.
    struct shown {
        int flag;
        std::int32_t kind;
    };
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        const auto j = static_cast<workSheet::CROWN_SET>(jaw);
        for (std::uint32_t p = 0; p < 16; ++p) {
            const sculptSlot& s = sculptSlots[jaw * 16 + p];
            toothTreatment* t = job->tooth(jaw, p);
            // Shown beside the editable mesh: the job's own meshes.
            for (modelDataBase* list : {s.show.isSet(SHOW_BOTTOM) ? &t->CrownBottom : nullptr,
                                        s.show.isSet(SHOW_INTERFACE) ? &t->CrownInterface : nullptr,
                                        s.show.isSet(SHOW_BORDER) ? &t->CrownBorder : nullptr})
                if (hasFaces(list))
                    scene.addModelFromMesh(displaySG::MESH_PREPARATION, j,
                                           scene.getSize(displaySG::MESH_PREPARATION, j), &list->meshes[0], 0,
                                           0, false);
            for (const shown& k :
                 {shown{SHOW_MINIMUM_THICKNESS, EDIT_MINIMUM_THICKNESS}, shown{SHOW_ADAPTED, EDIT_ADAPTED},
                  shown{SHOW_SHRUNK, EDIT_SHRUNK}, shown{SHOW_MERGED, EDIT_MERGED}}) {
                if (!s.show.isSet(k.flag))
                    continue;
                // Only the slot's own edit kind comes from the working copy. With EDIT_SHRUNK, the
                // shrunk mesh is the clone, drawn as a restoration and pickable, while a
                // minimum-thickness mesh shown beside it is the job's own, drawn as a preparation.
                const bool editableKind = s.editKind == k.kind;
                modelDataBase* list = listOf(editableKind ? workingTreatment : *job, k.kind, jaw, p);
                if (!hasFaces(list))
                    continue;
                editMeshNode* mesh = &list->meshes[0];
                mesh->getEditMesh()->computeNormals(true);
                mesh->invalidateRenderData();
                const auto type = editableKind ? displaySG::MESH_RESTORATION : displaySG::MESH_PREPARATION;
                scene.addModelFromMesh(type, j, scene.getSize(type, j), mesh, 0, 0, false);
                if (editableKind) {
                    // The kind serves as the index. The table above holds 6, 7, 10 and 11, all
                    // inside the 24 entries; EDIT_NONE is 24 and would fall outside, but no row
                    // carries it.
                    distanceTypes[k.kind] = true;
                    if (getSceneView() != nullptr) {
                        getSceneView()->addPickable(mesh);
                        // Remembered so that the next buildScene, onNew or the destructor can take
                        // it out of the view again.
                        pickables_.push_back(mesh);
                    }
                }
            }
        }
    }
}

void gwMySculpt::show()
{
    gwSculpt::show();
    if (job == nullptr)
        return;
    // Has to run before setActiveState, because its setModel call prepares the first mesh for the
    // brush, which is then read back through modifier.getNode.
    buildScene();
    sculpt.setSculptDescriptor(sculptState, &descriptor);
    sculpt.setActiveState(sculptState, sculpt.modifier.getNode());
    if (GUI::sceneView* view = getSceneView()) {
        MESH::meshBox box;
        // The first box is taken as it is, so the initial contents of box never enter the union.
        bool any = false;
        for (editMeshNode* m : editableMeshes()) {
            const MESH::meshBox b = m->getEditMesh()->computeBoundingBox();
            if (!any)
                box = b;
            box.min = MESH::point3f(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y),
                                    std::min(box.min.z, b.min.z));
            box.max = MESH::point3f(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y),
                                    std::max(box.max.z, b.max.z));
            any = true;
        }
        // Aims at the centre of the joint box and scales with its diagonal: a diagonal of 50 gives
        // 40, while one of 4 gives 3.2 and is raised to 5.
        if (any)
            view->frame((box.min + box.max) * 0.5f, std::max((box.max - box.min).length() * 0.8f, 5.0f));
    }
    setGuiLanguage();
    refresh();
}

void gwMySculpt::chooseStrokeMesh(const MESH::EDITING::ray3f& ray)
{
    // The editable mesh the ray meets first takes the stroke.
    const MESH::point3f o(ray.origin[0], ray.origin[1], ray.origin[2]);
    const MESH::point3f d(ray.direction[0], ray.direction[1], ray.direction[2]);
    editMeshNode* best = nullptr;
    // Starts at the largest float so that the first hit is accepted.
    float nearest = std::numeric_limits<float>::max();
    for (editMeshNode* m : editableMeshes()) {
        MESH::point3f hit;
        ulong32 face = 0;
        float t = 0.0f;
        // All meshes are tested with the same origin and direction, so their t values compare
        // directly: hits at 12 and 9 select the second mesh.
        if (m->getRayIntersect(o, d, hit, face, t) && t < nearest) {
            nearest = t;
            best = m;
        }
    }
    // A ray that misses everything leaves the brush on its present mesh, and the state is not set
    // again for the mesh already in use.
    if (best != nullptr && best != sculpt.modifier.getNode())
        sculpt.setActiveState(sculptState, best);
}

void gwMySculpt::meshesChanged()
{
    // A stroke, undo or redo may have changed any of the editable meshes.
    for (editMeshNode* m : editableMeshes()) {
        m->computeVertexFaceNormalizedNormals(true);
        m->invalidateRenderData();
    }
}

void gwMySculpt::onNext(const SYSTEM::INPUT::inputEvent*)
{
    if (job == nullptr)
        return;
    std::vector<wstring> files;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            const sculptSlot& s = sculptSlots[jaw * 16 + p];
            // Slots without an editable mesh are skipped, so an empty working list never replaces
            // one of the job's.
            if (editableMesh(jaw, p) == nullptr)
                continue;
            modelDataBase* from = listOf(workingTreatment, s.editKind, jaw, p);
            modelDataBase* to = listOf(*job, s.editKind, jaw, p);
            // The working list carries the job's file names: the next save
            // writes the edited mesh over its old file.
            from->cloneTo(to, files);
        }
    applicationInterface* app = frameworkApplication();
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->busy = false;
    gwSculpt::delegateSave();
    // Comes last because it empties the working copy and the slots that the loop above reads.
    onNew();
}

void gwMySculpt::onNew()
{
    // The pickables and the scene both point into workingTreatment, so they are emptied before it
    // is reset below.
    if (getSceneView() != nullptr)
        for (editMeshNode* m : pickables_)
            getSceneView()->removePickable(m);
    pickables_.clear();
    gwSculpt::onNew();
    scene.clear();
    sculpt.setSmoothTool();
    workingTreatment.onNew(true, true, true, true, true, true, true, true);
    for (sculptSlot& s : sculptSlots) {
        s.editKind = EDIT_NONE;
        s.show.clearAllFlags();
    }
    distanceTypes.fill(false);
}

gwWizardContainerMySculpt::gwWizardContainerMySculpt(SYSTEM::winBase* parent, treatment* job_,
                                                     CAM::trackballNode* camera)
    : gwWizardContainerSculpt(parent, "gwWizardContainerMySculpt", camera), job(job_)
{
    // The container takes the same state number the page's visibility rule compares with.
    setMyState(0, 0, 0, gwMySculpt::sculptState);
}

gwWizardContainerMySculpt::~gwWizardContainerMySculpt() = default;

// Must return a gwMySculpt, because getWindow casts the page to that type without a check.
std::unique_ptr<gwSculpt> gwWizardContainerMySculpt::createPage()
{
    return std::make_unique<gwMySculpt>(this, getTrackball(), job, getName() + "_gwMySculpt");
}

bool gwWizardContainerMySculpt::itsPossibleToShow(bool)
{
    // Answers false while no page exists. The bool argument is ignored: the page shows its message
    // whenever nothing can be sculpted.
    return getWindow() != nullptr && getWindow()->itsPossibleToshow();
}

} // namespace NUX::PONTICA
