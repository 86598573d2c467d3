/*
 * Keeps the models of a 3D view in lists by mesh type and jaw, and runs the widgets around them.
 * displaySG hangs each model under its root node, which init connects to the view, and keeps the
 * view's pickable meshes in step with visibility. Each modelType watches its mesh, so a mesh
 * destroyed elsewhere is dropped from model and view. gTreeSG mirrors the lists as rows holding
 * plain model pointers, so it must be refilled or emptied after models are released. gToothView
 * passes clicks to delegates, gSection cuts a mesh with a plane, and winPlugin owns grouped mesh
 * records.
 */
#include "framework_types/gui/displaySG.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/rendering/renderGL.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace NUX::COMMON {

namespace {
using point3f = MATH::point3<float>;

// Colours of the mesh types in the view (teeth ivory, gingiva pink, the rest neutral).
CORE::color colorOf(displaySG::meshType type)
{
    switch (type) {
    case displaySG::MESH_CROWN:
    case displaySG::MESH_RESTORATION: return {236, 228, 208, 255};
    case displaySG::MESH_GINGIVA: return {214, 130, 130, 255};
    case displaySG::MESH_MODEL: return {226, 206, 186, 255};
    case displaySG::MESH_ATTACHMENT: return {150, 200, 240, 255};
    case displaySG::MESH_BRACKET: return {190, 190, 200, 255};
    case displaySG::MESH_STONE: return {200, 200, 190, 255};
    case displaySG::MESH_ALIGNER: return {180, 220, 235, 255};
    default: return {200, 195, 185, 255};
    }
}
} // namespace

// ---- modelType

displaySG::modelType::modelType()
{
    transform = MATH::matrix4<float>(true);
    visible = true;
    // Registered after the first assignment, so setting the identity does not run applyTransform;
    // later changes are copied into placement.worldMatrix. The delegate holds a plain pointer to
    // this model, which is why the destructor unregisters it first.
    transformHook_ = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&modelType::applyTransform>));
    transform.registerEventOnChangeValue(transformHook_);
}

displaySG::modelType::~modelType()
{
    transform.removeEventOnChangeValue(transformHook_);
    // Stop watching before the mesh is deleted below, otherwise its destruction would call back
    // into meshGone on a model that is itself going away. A mesh that is not owned is only
    // detached.
    watch(nullptr);
    if (mesh != nullptr) {
        mesh->disconnect();
        if (ownsMesh)
            delete mesh;
    }
    mesh = nullptr;
}

void displaySG::modelType::applyTransform() { placement.worldMatrix = transform.cV(); }

// Observes at most one mesh at a time and leaves the previous one first. watchedNode_ keeps the
// address of the mesh's linker base, which can differ from the editMeshNode address; meshGone
// compares with that form. Passing null just ends the watch.
void displaySG::modelType::watch(editMeshNode* shown)
{
    using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
    if (watched_ == shown)
        return;
    if (watched_ != nullptr)
        static_cast<link*>(watched_)->removeObserver(&meshWatch_);
    watched_ = shown;
    watchedNode_ = shown != nullptr ? static_cast<const void*>(static_cast<link*>(shown)) : nullptr;
    if (shown != nullptr)
        static_cast<link*>(shown)->addObserver(&meshWatch_);
}

// Reached when the watched mesh is destroyed. The pointer serves only as a key for the view from
// here on. Clearing mesh and ownsMesh prevents a second delete in the destructor. The model itself
// stays in its list with a null mesh, so code walking the lists must test for that.
void displaySG::modelType::meshGone(const void* node)
{
    if (watched_ == nullptr || node != watchedNode_)
        return;
    editMeshNode* gone = watched_;
    watched_ = nullptr;
    watchedNode_ = nullptr;
    if (scene_ != nullptr)
        scene_->forgetMesh(gone);
    if (mesh == gone) {
        mesh = nullptr;
        ownsMesh = false;
    }
}

void displaySG::modelType::meshWatch::observedDestroyed(const void* node) { model_.meshGone(node); }

// ---- displaySG

displaySG::displaySG(APPLICATION_STATE state) : state_(state) {}

displaySG::~displaySG()
{
    // Models are released while root_ and the lists still exist. clear also invokes
    // changeDelegate, so whatever that delegate reaches must still be alive when the scene is
    // destroyed.
    clear();
    root_.disconnect();
}

bool displaySG::init(gwAppWindowInterface* page, int)
{
    page_ = page;
    view_ = page != nullptr ? page->getSceneView() : nullptr;
    if (view_ == nullptr) {
        std::printf("displaySG::init the page has no 3D view\n");
        return false;
    }
    // Leaving the old parent first lets init run again with another page.
    root_.disconnect();
    root_.connect(&view_->root(), false);
    return true;
}

displaySG::modelType* displaySG::buildModelType()
{
    // The delegate returns its result through builtModel. It has to supply a new heap object on
    // each call, because release later deletes every model in the lists.
    if (buildDelegate) {
        buildDelegate->invoke();
        return builtModel;
    }
    return new (std::nothrow) modelType();
}

// Wraps the mesh in a model and files it under type and jaw. When it returns false the caller
// still owns the mesh, even with `owns` set, since ownership passes only once a model exists.
bool displaySG::addModelFromMesh(meshType type, CROWN_SET jaw, std::size_t index, editMeshNode* mesh,
                                 unsigned long userData, int flags, bool owns)
{
    if (!validList(type, jaw) || mesh == nullptr) {
        std::printf("displaySG::addModelFromMesh no list for type %u jaw %u, or no mesh\n", unsigned(type),
                    unsigned(jaw));
        return false;
    }
    modelType* model = buildModelType();
    if (model == nullptr)
        return false;
    model->type = type;
    model->mesh = mesh;
    model->scene_ = this;
    model->watch(mesh);
    model->ownsMesh = owns;
    model->userData = userData;
    model->flags = SYSTEM::flags<int>(flags);
    mesh->getMeshMaterial()->material.diffuse = colorOf(type);
    // A node shown elsewhere is taken from its old parent first. The resulting chain is root_,
    // placement, mesh, so the model's transform reaches the mesh through placement.
    mesh->disconnect();
    mesh->connect(&model->placement, false);
    model->placement.connect(&root_, false);
    std::vector<modelType*>& l = list(type, jaw);
    // An index past the end appends: index 10 in a list of 3 becomes 3. Index 1 in the same list
    // moves the old entries 1 and 2 to 2 and 3, so the stored indices are renumbered afterwards.
    const std::size_t at = std::min(index, l.size());
    l.insert(l.begin() + static_cast<std::ptrdiff_t>(at), model);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i]->index = i;
    if (view_ != nullptr)
        view_->addPickable(mesh, &model->placement);
    changed();
    return true;
}

bool displaySG::addModelFromFn(meshType type, CROWN_SET jaw, std::size_t index, const wstring& path,
                               modelType::FILE_TYPE fileType, unsigned long userData, int flags)
{
    if (!validList(type, jaw))
        return false;
    auto mesh = std::make_unique<editMeshNode>();
    const bool read = fileType == modelType::FILE_PLY ? mesh->readPlyFromFile(path) : mesh->readStlFromFile(path, true);
    // A file that parses but holds no faces is refused as well. Any file type other than FILE_PLY
    // is read as STL.
    if (!read || mesh->fn() == 0) {
        std::printf("displaySG::addModelFromFn cannot read %s\n", GUI::narrow(path).c_str());
        return false;
    }
    mesh->computeVertexFaceNormalizedNormals(true);
    // The unique_ptr keeps the mesh until the model has taken it over; a refusal therefore frees
    // it here, and release() must come only after success.
    if (!addModelFromMesh(type, jaw, index, mesh.get(), userData, flags, true))
        return false;
    mesh.release();
    return true;
}

bool displaySG::addStoneFromMesh(CROWN_SET jaw, editMeshNode* mesh, unsigned long userData, int flags)
{
    // The current size as index places the stone at the end of its list.
    return addModelFromMesh(MESH_STONE, jaw, getSize(MESH_STONE, jaw), mesh, userData, flags);
}

std::size_t displaySG::getSize(meshType type, CROWN_SET jaw) const
{
    return validList(type, jaw) ? list(type, jaw).size() : 0;
}

displaySG::modelType* displaySG::getModelData(meshType type, CROWN_SET jaw, std::size_t index) const
{
    if (!validList(type, jaw) || index >= list(type, jaw).size())
        return nullptr;
    return list(type, jaw)[index];
}

displaySG::editMeshNode* displaySG::getMesh(meshType type, CROWN_SET jaw, std::size_t index) const
{
    modelType* model = getModelData(type, jaw, index);
    return model != nullptr ? model->mesh : nullptr;
}

std::vector<displaySG::editMeshNode*> displaySG::getMesh(meshType type, CROWN_SET jaw) const
{
    std::vector<editMeshNode*> out;
    if (validList(type, jaw))
        for (modelType* m : list(type, jaw))
            out.push_back(m->mesh);
    return out;
}

// Upper jaw first, then lower, so a position in the result is not a list index for the lower jaw:
// with 14 upper meshes, position 15 is lower index 1. Entries can be null where a mesh has been
// destroyed.
std::vector<displaySG::editMeshNode*> displaySG::getMesh(meshType type) const
{
    std::vector<editMeshNode*> out = getMesh(type, workSheet::UPPER_CROWN);
    const std::vector<editMeshNode*> lower = getMesh(type, workSheet::LOWER_CROWN);
    out.insert(out.end(), lower.begin(), lower.end());
    return out;
}

bool displaySG::pickSG(int x, int y, point3f& point, pickData& data)
{
    // The view picks the nearest face among its pickable meshes; the model
    // is the visible one holding that mesh.
    if (view_ == nullptr || !view_->pickAt(float(x), float(y)))
        return false;
    for (std::uint32_t t = 0; t < MESH_TYPE_COUNT; ++t)
        for (std::uint32_t j = 0; j < jawCount; ++j) {
            // The lists lie flat, two per type: type 3 with jaw 1 is list 7. When nothing matches,
            // `point` and `data` keep the caller's values.
            const auto& l = lists_[2 * t + j];
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (l[i]->mesh != view_->pickedMesh || !l[i]->visible.cV())
                    continue;
                data = pickData();
                data.hitPoint = view_->pickedPoint;
                data.face = static_cast<std::int32_t>(view_->pickedFace);
                data.type = t;
                data.jaw = j;
                data.modelIndex = static_cast<std::int64_t>(i);
                point = data.hitPoint;
                return true;
            }
        }
    return false;
}

int displaySG::getFlagsMeshTypeFromMeshType(meshType type)
{
    // One bit per type, so type 3 gives 8. onShowModelMode and gTreeSG::createFromSG test masks
    // with the same bits.
    return type < MESH_TYPE_COUNT ? (1 << type) : 0;
}

// Encloses the visible models of one jaw, or of both when jaw is noJaw. Vertices go through the
// placement's world matrix, so moved models count where they are shown. Returns false with a null
// box when no visible model has a vertex.
bool displaySG::computedBoundingBoxRef(MATH::axisAlignedBox3<float>& box, std::uint32_t jaw) const
{
    box.setNull();
    for (std::uint32_t t = 0; t < MESH_TYPE_COUNT; ++t)
        for (std::uint32_t j = 0; j < jawCount; ++j) {
            if (jaw != noJaw && j != jaw)
                continue;
            for (const modelType* m : lists_[2 * t + j]) {
                if (m->mesh == nullptr || !m->visible.cV())
                    continue;
                const MATH::matrix4<float>& world = m->placement.worldMatrix.cV();
                for (ulong32 v = 0; v < m->mesh->vn(); ++v)
                    box.add(world.transformPoint(m->mesh->vPos(v)));
            }
        }
    return !box.isNull();
}

bool displaySG::changeRotationCenter(int x, int y, gwAppWindowInterface* page)
{
    MATH::axisAlignedBox3<float> box;
    if (page == nullptr || !computedBoundingBoxRef(box, noJaw))
        return false;
    return page->onChangeRotationCenter(x, y, std::vector<editMeshNode*>(), box);
}

// Deletes a model but leaves its pointer in the list, so each caller empties the list afterwards.
// The mesh is removed from the view first, while the model still knows it, because the model's
// destructor may delete it.
void displaySG::release(modelType* model)
{
    if (model == nullptr)
        return;
    if (model->mesh != nullptr && view_ != nullptr)
        view_->removePickable(model->mesh);
    model->placement.disconnect();
    model->scene_ = nullptr;
    delete model;
}

void displaySG::forgetMesh(const editMeshNode* mesh)
{
    if (view_ == nullptr)
        return;
    // The last picked mesh is forgotten too, so the view does not keep the address of a destroyed
    // mesh.
    view_->removePickable(mesh);
    if (view_->pickedMesh == mesh)
        view_->pickedMesh = nullptr;
}

void displaySG::clear()
{
    for (auto& l : lists_) {
        for (modelType* m : l)
            release(m);
        l.clear();
    }
    // Called once after all lists are empty, so the receiver does not see half-cleared lists.
    changed();
}

void displaySG::clear(meshType type, CROWN_SET jaw)
{
    if (!validList(type, jaw))
        return;
    for (modelType* m : list(type, jaw))
        release(m);
    list(type, jaw).clear();
    changed();
}

void displaySG::clear(CROWN_SET jaw)
{
    // A jaw outside the range would land in the next type's list: type 0 with jaw 2 gives list 2,
    // which belongs to type 1.
    if (jaw >= jawCount)
        return;
    for (std::uint32_t t = 0; t < MESH_TYPE_COUNT; ++t) {
        for (modelType* m : lists_[2 * t + jaw])
            release(m);
        lists_[2 * t + jaw].clear();
    }
    changed();
}

void displaySG::setModelVisible(modelType* model, bool show)
{
    if (model == nullptr)
        return;
    // The old value is read before the assignment so that the view's pickable set changes only on
    // a real switch; showing a visible model again does not register its mesh twice.
    // changeDelegate is not invoked for visibility.
    const bool was = model->visible.cV();
    model->visible = show;
    if (model->mesh == nullptr)
        return;
    model->mesh->flag = show;
    if (view_ != nullptr && was != show) {
        if (show)
            view_->addPickable(model->mesh, &model->placement);
        else
            view_->removePickable(model->mesh);
    }
}

void displaySG::onShowModelMode(int mask)
{
    for (std::uint32_t t = 0; t < MESH_TYPE_COUNT; ++t) {
        // Types whose bit is missing are hidden, not left alone: mask 5 shows types 0 and 2 and
        // hides the others.
        const bool show = (mask & (1 << t)) != 0;
        for (std::uint32_t j = 0; j < jawCount; ++j)
            for (modelType* m : lists_[2 * t + j])
                setModelVisible(m, show);
    }
}

void displaySG::render() {}

void displaySG::render(RENDERING::renderingContext* context) { root_.render(context); }

void displaySG::render(RENDERING::renderingContext* context, meshType type)
{
    // The type test sits in the loop condition, so an out-of-range type draws nothing and does not
    // index lists_.
    for (std::uint32_t j = 0; j < jawCount && type < MESH_TYPE_COUNT; ++j)
        for (modelType* m : lists_[2 * type + j])
            m->placement.render(context);
}

void displaySG::changed()
{
    if (changeDelegate)
        changeDelegate->invoke();
}

// ---- gTreeSG

gTreeSG::gTreeSG(APPLICATION_STATE state) : state_(state) {}

gTreeSG::~gTreeSG()
{
    // The page supplies the widget's prefix, so it must still exist here. Without a tree, as after
    // a failed init, nothing is removed.
    if (gui_ != nullptr && tree_ != nullptr)
        gui_->removeWidget(gui_->getWidget(page_ != nullptr ? page_->getPrefix() + "gTreeSG_gTreeBox" : "gTreeSG_gTreeBox"));
}

bool gTreeSG::init(gwAppWindowInterface* page, displaySG* scene, GUI::widget* parent)
{
    page_ = page;
    scene_ = scene;
    gui_ = page != nullptr ? page->GUI::widget::getGuiController() : nullptr;
    if (gui_ == nullptr || scene == nullptr)
        return false;
    const std::string prefix = page->getPrefix() + "gTreeSG_";
    if (!gui_->openFromResource("gTreeSG", "nui", parent, prefix, true))
        return false;
    tree_ = gui_->getTreeview(prefix + "gTree");
    if (tree_ == nullptr) {
        std::printf("gTreeSG::init the descriptor has no gTree\n");
        return false;
    }
    SYSTEM::INPUT::inputEventDelegate activate(this, SYSTEM::stubOf<&gTreeSG::onItemClick>);
    tree_->registerInputEventCallBack(SYSTEM::INPUT::ITEM_ACTIVATE, activate);
    return true;
}

// Rebuilds the tree as jaw, type and model rows from the scene's present lists. A null
// visibleTypes admits every type; otherwise the type's bit must be set.
void gTreeSG::createFromSG(SYSTEM::flags<int>* visibleTypes, SYSTEM::flags<int>*, bool expand)
{
    if (tree_ == nullptr || scene_ == nullptr)
        return;
    tree_->clear();
    rows_.clear();
    for (std::uint32_t j = 0; j < displaySG::jawCount; ++j) {
        const auto jaw = static_cast<workSheet::CROWN_SET>(j);
        GUI::item* jawRow = nullptr;
        for (std::uint32_t t = 0; t < displaySG::MESH_TYPE_COUNT; ++t) {
            const auto type = static_cast<displaySG::meshType>(t);
            if (scene_->getSize(type, jaw) == 0)
                continue;
            if (visibleTypes != nullptr && (visibleTypes->getMask() & (1 << t)) == 0)
                continue;
            // The jaw folder is created at its first type with models, so a jaw with nothing to
            // show gets no empty folder.
            if (jawRow == nullptr) {
                jawRow = tree_->attachItem(nullptr, GUI::ICON_FOLDER, winInterface::text(j == 0 ? 9201 : 9202), int(j),
                                           false);
                jawRow->expanded = expand;
            }
            GUI::item* typeRow =
                tree_->attachItem(jawRow, GUI::ICON_FOLDER, winInterface::text(scene_->typeText(type)), int(t), false);
            typeRow->expanded = expand;
            for (std::size_t i = 0; i < scene_->getSize(type, jaw); ++i) {
                displaySG::modelType* m = scene_->getModelData(type, jaw, i);
                // An unnamed model is captioned with its type text and a number from 1, so index 0
                // reads as number 1.
                const wstring caption = m->name.empty() ? winInterface::text(scene_->typeText(type)) + u" " +
                                                              GUI::widen(std::to_string(i + 1))
                                                        : m->name;
                GUI::item* row = tree_->attachItem(typeRow, m->visible.cV() ? GUI::ICON_EYE : GUI::ICON_NONE, caption,
                                                   int(i), false);
                // The number given to a row repeats in other branches, so clicks are resolved
                // through this pairing of item and model.
                rows_.push_back({row, m});
            }
        }
    }
    tree_->refresh();
}

void gTreeSG::onNew(bool clearRows)
{
    if (clearRows && tree_ != nullptr) {
        tree_->clear();
        rows_.clear();
    }
}

std::size_t gTreeSG::getRowCount() const { return rows_.size(); }

// Switches the visibility of the clicked model. The event's source is compared with the row items'
// addresses; without a match the first selected item is used. Folder rows are not in rows_, so
// resolving to one changes no model.
void gTreeSG::onItemClick(const SYSTEM::INPUT::inputEvent* event)
{
    GUI::item* clicked = nullptr;
    if (event != nullptr)
        for (const row& r : rows_)
            if (reinterpret_cast<std::uintptr_t>(r.item) == event->source)
                clicked = r.item;
    if (clicked == nullptr && tree_ != nullptr && !tree_->getSelectedItems().empty())
        clicked = tree_->getSelectedItems().front();
    for (const row& r : rows_)
        if (r.item == clicked) {
            const bool show = !r.model->visible.cV();
            scene_->setModelVisible(r.model, show);
            r.item->setItemIcon(show ? GUI::ICON_EYE : GUI::ICON_NONE);
        }
}

// ---- gToothView

gToothView::gToothView() = default;

gToothView::~gToothView()
{
    if (gui_ != nullptr && container_ != nullptr)
        gui_->removeWidget(container_);
}

bool gToothView::widgetInit(GUI::guiController* gui, applicationInterface*, GUI::widget* parent,
                            const std::string& name)
{
    if (gui == nullptr || !gui->openFromResource("gToothView", "nui", parent, name + "_", true))
        return false;
    const std::string p = name + "_";
    container_ = gui->getWidget(p + "gToothViewPanel");
    title_ = gui->getLabel(p + "gTitle");
    tooth_label_ = gui->getLabel(p + "gTooth");
    select_ = gui->getCheckbox(p + "gToothSelect");
    GUI::button* prev = gui->getButton(p + "gPrevTooth");
    GUI::button* next = gui->getButton(p + "gNextTooth");
    if (container_ == nullptr || title_ == nullptr || tooth_label_ == nullptr || select_ == nullptr ||
        prev == nullptr || next == nullptr) {
        std::printf("gToothView::widgetInit %s: the descriptor lacks a widget\n", name.c_str());
        // An incomplete panel is removed at once and container_ cleared. gui_ is still unset at
        // this point, so the destructor does not remove the panel again.
        gui->removeWidget(container_);
        container_ = nullptr;
        return false;
    }
    gui_ = gui;
    container_->enabled.connect(&enabled, true);
    container_->visible.connect(&shown, true);
    SYSTEM::INPUT::inputEventDelegate p1(this, SYSTEM::stubOf<&gToothView::onPrev>);
    prev->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, p1);
    SYSTEM::INPUT::inputEventDelegate n1(this, SYSTEM::stubOf<&gToothView::onNext>);
    next->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, n1);
    SYSTEM::INPUT::inputEventDelegate s1(this, SYSTEM::stubOf<&gToothView::onSelect>);
    select_->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, s1);
    // setTooth stores its number even without a label, so a tooth chosen before the widgets
    // existed appears now.
    setTooth(tooth_);
    return true;
}

void gToothView::onNew()
{
    toothSelect = false;
    if (select_ != nullptr)
        select_->setChecked(false);
    setTooth(11);
}

void gToothView::setGuiLanguage()
{
    if (title_ != nullptr)
        title_->applyLanguage();
    setTooth(tooth_);
}

void gToothView::setTooth(int fdiNumber)
{
    tooth_ = fdiNumber;
    if (tooth_label_ != nullptr)
        tooth_label_->setCaption(winInterface::text(9242) + u" " + GUI::widen(std::to_string(fdiNumber)), true);
}

void gToothView::onPrev(const SYSTEM::INPUT::inputEvent*)
{
    if (onPrevDelegate)
        onPrevDelegate->invoke();
}

void gToothView::onNext(const SYSTEM::INPUT::inputEvent*)
{
    if (onNextDelegate)
        onNextDelegate->invoke();
}

void gToothView::onSelect(const SYSTEM::INPUT::inputEvent*)
{
    // The new state is stored before the delegate runs, so its receiver can read toothSelect.
    toothSelect = select_ != nullptr && select_->isChecked();
    if (onSelectDelegate)
        onSelectDelegate->invoke();
}

// ---- gSection

gSection::gSection(SYSTEM::winBase* parent, const std::string& name)
    : gwAppWindowInterface(parent, nullptr, CAM_MODE_FIXED), name_(name)
{
    GUI::window::setName(GUI::widen(name));
    showOnlyClientArea(false);
}

bool gSection::init() { return gwAppWindowInterface::init(); }

bool gSection::widgetsInit()
{
    if (!loadDescriptor("gSection", name_ + "_"))
        return false;
    missing_.clear();
    info_ = findWidget<GUI::label>(name_ + "_gInfo");
    close_ = findWidget<GUI::button>(name_ + "_gClose");
    if (!reportMissing("gSection"))
        return false;
    bindClick<&gSection::onClose>(close_, this);
    showInfo();
    return gwAppWindowInterface::widgetsInit();
}

void gSection::setGuiLanguage() { showInfo(); }
void gSection::draw() {}
void gSection::onLastMileRender() {}

void gSection::onNew()
{
    polyline_.clear();
    width_ = 0.0f;
    showInfo();
}

void gSection::onClose(const SYSTEM::INPUT::inputEvent*) { GUI::window::setVisible(false); }

// Cuts the mesh with the plane through p0, p1 and p2, and measures the cut along p0 to p1. The
// previous section is dropped first, so a false return leaves an empty polyline and zero width.
bool gSection::updateSection(MESH::EDITING::editMeshNode* mesh, const point3f& p0, const point3f& p1,
                             const point3f& p2, const point3f& p3)
{
    polyline_.clear();
    width_ = 0.0f;
    point3f n = (p1 - p0).cross(p2 - p0);
    const float length = n.length();
    // Points on one line give a cross product of length zero and define no plane. Written as a
    // negated comparison, the test also rejects a NaN length.
    if (mesh == nullptr || !(length > 1e-12f)) {
        showInfo();
        return false;
    }
    n = n / length;
    // The normal is turned towards p3. With p0 at the origin, p1 (10,0,0) and p2 (0,10,0) it is
    // (0,0,1); p3 at (0,0,-5) gives -5 and flips it to (0,0,-1).
    if ((p3 - p0).dot(n) < 0.0f)
        n = n * -1.0f;
    const point3f across = (p1 - p0).normalized();
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    // Every face the plane crosses gives one segment of the cut.
    for (ulong32 f = 0; f < mesh->fn(); ++f) {
        const ulong32 v[3] = {mesh->fV(f, 0), mesh->fV(f, 1), mesh->fV(f, 2)};
        point3f q[3];
        float d[3];
        for (int k = 0; k < 3; ++k) {
            q[k] = mesh->vPos(v[k]);
            d[k] = (q[k] - p0).dot(n);
        }
        for (int k = 0; k < 3; ++k) {
            const int m = (k + 1) % 3;
            // An edge counts when its ends lie on different sides, with a distance of zero taken
            // as the positive side. A crossed face thus yields exactly two points, and the divisor
            // below cannot be zero.
            if ((d[k] < 0.0f) == (d[m] < 0.0f))
                continue;
            // Distances -1 and 3 give t = 0.25, a quarter of the way from q[k] to q[m].
            const float t = d[k] / (d[k] - d[m]);
            const point3f cut = q[k] + (q[m] - q[k]) * t;
            // Points are stored in pairs by face, not chained into one running line; an edge
            // shared by two faces contributes a point from each.
            polyline_.controlPoints.emplace_back(cut, f, 0u);
            const float s = (cut - p0).dot(across);
            lo = std::min(lo, s), hi = std::max(hi, s);
        }
    }
    // lo and hi still hold their extreme start values when nothing was cut, so this exit must
    // precede the subtraction.
    if (polyline_.controlPoints.empty()) {
        showInfo();
        return false;
    }
    width_ = hi - lo;
    showInfo();
    return true;
}

// Marks one control point as current; an index past the end changes nothing.
void gSection::zoomOn(std::size_t index)
{
    if (index < polyline_.controlPoints.size())
        polyline_.currentControlPoint = static_cast<unsigned int>(index);
}

void gSection::showInfo()
{
    if (info_ == nullptr)
        return;
    if (polyline_.controlPoints.empty()) {
        info_->setCaption(text(9252), true);
        return;
    }
    char width[32];
    std::snprintf(width, sizeof width, "%.2f mm", width_);
    info_->setCaption(text(9251) + u" " + GUI::widen(width), true);
}

} // namespace NUX::COMMON

// ---- winPlugin

winPlugin::modelData::modelData(bool external_) : external(external_) {}

winPlugin::modelData::~modelData()
{
    // An external mesh belongs to someone else and is left as it is; any other is detached from
    // its parent and deleted with the record.
    if (!external && mesh != nullptr) {
        mesh->disconnect();
        delete mesh;
    }
    mesh = nullptr;
}

// Main and auxiliary records get the same number of groups, and group numbers run from 0 to groups
// - 1 in both.
winPlugin::winPlugin(std::size_t groups) : groups_(groups), auxGroups_(groups) {}

winPlugin::~winPlugin()
{
    // The call without an argument covers the main groups only, hence the separate loop for the
    // auxiliary ones.
    clearModelsData();
    for (std::size_t g = 0; g < auxGroups_.size(); ++g)
        clearAuxModelsData(g);
}

void winPlugin::clearModelsData(std::size_t group)
{
    if (group >= groups_.size())
        return;
    for (modelData* d : groups_[group])
        delete d;
    // The pointers are dropped with their records, while the group itself stays and can be filled
    // again.
    groups_[group].clear();
}

void winPlugin::clearModelsData()
{
    for (std::size_t g = 0; g < groups_.size(); ++g)
        clearModelsData(g);
}

void winPlugin::clearAuxModelsData(std::size_t group)
{
    if (group >= auxGroups_.size())
        return;
    for (modelData* d : auxGroups_[group])
        delete d;
    auxGroups_[group].clear();
}

// Gives null when memory runs out; addModelData refuses null, so the result can be passed straight
// on.
winPlugin::modelData* winPlugin::buildModelData(bool external, bool) { return new (std::nothrow) modelData(external); }

// On true the plug-in owns the record and deletes it when its group is cleared, so a record may be
// added only once. On false it remains the caller's.
bool winPlugin::addModelData(modelData* data, std::size_t group, bool auxiliary)
{
    auto& groups = auxiliary ? auxGroups_ : groups_;
    if (data == nullptr || group >= groups.size())
        return false;
    groups[group].push_back(data);
    return true;
}
