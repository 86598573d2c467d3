/*
 * Shows a list of meshes in a 3D view, with their count, overall size and names. Models come from
 * files, from other meshes or from the built-in cylinder, and all of them enter through insert,
 * which prepares the mesh, stores it and rebuilds the scene. The vectors models and names run in
 * parallel, so an index means the same model in both. The scene holds pointers into models, so it
 * must be cleared before that vector changes and rebuilt afterwards.
 */
#include "framework_types/pages/gwPreview.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/meshFiles.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

using NUX::COMMON::displaySG;
using NUX::MESH::EDITING::editMeshNode;

namespace {
constexpr int modelsText = 9338;
constexpr int sizeText = 9339;
constexpr int noModelText = 9340;
enum fileKind { STL = 0, PLY = 1, NXM = 2 };

std::filesystem::path toPath(const NUX::wstring& p) { return std::filesystem::path(NUX::GUI::narrow(p)); }

NUX::wstring fileName(const NUX::wstring& p) { return NUX::GUI::widen(toPath(p).filename().string()); }
} // namespace

gwPreview::gwPreview(NUX::SYSTEM::winBase* parent, const std::string& name_, bool toolbar_, bool shaded_,
                     NUX::CAM::trackballNode* trackball, bool fitView_)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL), fitView(fitView_), name(name_), toolbar(toolbar_),
      shaded(shaded_), gate_(static_cast<NUX::GUI::widget*>(this))
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
}

// The members are destroyed after this body runs, so the scene drops its pointers to the models
// and leaves the gate while all of them still exist.
gwPreview::~gwPreview()
{
    scene_.clear();
    scene_.root().disconnect();
    gate_.disconnect();
}

bool gwPreview::init() { return gwAppWindowInterface::init(); }

bool gwPreview::widgetsInit()
{
    const std::string p = name + "_";
    if (!loadDescriptor("gwPreview", p))
        return false;
    missing_.clear();
    findWidget<NUX::GUI::panel>(p + "gPanel");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    names_ = findWidget<NUX::GUI::label>(p + "gNames");
    toolbar_ = findWidget(p + "gToolbar");
    fit_ = findWidget<NUX::GUI::button>(p + "gFit");
    shading_ = findWidget<NUX::GUI::button>(p + "gShading");
    if (!reportMissing("gwPreview"))
        return false;
    bindClick<&gwPreview::onTrackBallReset>(fit_, this);
    bindClick<&gwPreview::onChangeMeshShading>(shading_, this);
    if (!toolbar)
        disableToolbar();
    if (getSceneView() != nullptr && scene_.init(this, 0)) {
        // The scene root is moved under the gate and the gate under the view's root, so the models
        // reach the view only through the gate.
        scene_.root().disconnect();
        scene_.root().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
    }
    // Models inserted before the labels were found had no caption, because showInfo returns early
    // without them. This rebuild fills the captions in.
    rebuildScene();
    return gwAppWindowInterface::widgetsInit();
}

void gwPreview::setGuiLanguage() { showInfo(); }
bool gwPreview::update() { return gwAppWindowInterface::update(); }
void gwPreview::draw() {}
void gwPreview::onLastMileRender() {}
void gwPreview::onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* e) { gwAppWindowInterface::onKeyUp(e); }
void gwPreview::onUndo(const NUX::SYSTEM::INPUT::inputEvent*) {}
void gwPreview::onRedo(const NUX::SYSTEM::INPUT::inputEvent*) {}
void gwPreview::onChangeProjection(const NUX::SYSTEM::INPUT::inputEvent* e) { gwAppWindowInterface::onChangeProjection(e); }
void gwPreview::onChangeMagnify(const NUX::SYSTEM::INPUT::inputEvent* e) { gwAppWindowInterface::onChangeMagnify(e); }

void gwPreview::onTrackBallReset(const NUX::SYSTEM::INPUT::inputEvent*)
{
    const NUX::MATH::axisAlignedBox3<float> box = getBoundingBox();
    // With no models the box is null and the view stays as it is.
    if (!box.isNull())
        onChangeRotationCenter(0, 0, nullptr, box);
}

void gwPreview::onNew()
{
    scene_.clear();
    models.clear();
    names.clear();
    rebuildScene();
}

void gwPreview::clear(std::uint64_t index)
{
    scene_.clear();
    // An index inside the list removes that one model; any other index empties the list. With two
    // models, clear(1) removes the second and clear(2) removes both.
    if (index < models.size()) {
        models.erase(models.begin() + static_cast<std::ptrdiff_t>(index));
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        models.clear();
        names.clear();
    }
    rebuildScene();
}

// Takes over the model's contents and puts it in the list. A mesh without live faces is refused
// before the scene or the lists are touched, so a false result leaves the page unchanged.
bool gwPreview::insert(editMeshNode&& model, const NUX::wstring& label, std::uint64_t index)
{
    if (model.getEditMesh()->liveFn() == 0)
        return false;
    model.getEditMesh()->computeEVEF();
    model.computeVertexFaceNormalizedNormals(true);
    scene_.clear(); // the scene points into the vector, which may move
    // An index past the end means append: with three models, 1 makes the new one the second, while
    // 7 is cut to 3 and puts it last.
    const std::size_t at = index < models.size() ? static_cast<std::size_t>(index) : models.size();
    models.insert(models.begin() + static_cast<std::ptrdiff_t>(at), std::move(model));
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), label);
    rebuildScene();
    // Runs after the rebuild, so the handler finds the model already listed. It runs once per
    // model, so loading three files calls it three times.
    if (loadedDelegate)
        loadedDelegate->invoke();
    return true;
}

bool gwPreview::addMeshInterfaceModel(const NUX::MESH::meshInterface* mesh, std::uint64_t index)
{
    if (mesh == nullptr)
        return false;
    editMeshNode copy;
    NUX::MESH::editMesh& m = *copy.getEditMesh();
    // Every vertex is copied, even one that no face uses, so the numbering matches the source and
    // the corner indices below can be passed on unchanged.
    for (NUX::ulong32 v = 0; v < mesh->vn(); ++v)
        m.addVertex(mesh->vPos(v));
    for (NUX::ulong32 f = 0; f < mesh->fn(); ++f) {
        if (mesh->isFaceDeleted(f))
            continue;
        std::vector<NUX::ulong32> corners;
        for (NUX::ulong32 k = 0; k < mesh->f2vNum(f); ++k)
            corners.push_back(mesh->fV(f, k));
        // Faces with fewer than three corners are dropped. If no face is left, insert refuses the
        // copy.
        if (corners.size() >= 3)
            m.addFace(corners.data(), NUX::ulong32(corners.size()));
    }
    return insert(std::move(copy), NUX::wstring(), index);
}

bool gwPreview::loadMeshInterfaceModel(const NUX::MESH::meshInterface* mesh)
{
    scene_.clear();
    // The lists are emptied before the new mesh has been accepted, and a null or faceless mesh is
    // refused later. These copies let the earlier models be put back, and the scene must then be
    // rebuilt because it was cleared above.
    std::vector<editMeshNode> keptModels = models;
    std::vector<NUX::wstring> keptNames = names;
    models.clear();
    names.clear();
    if (addMeshInterfaceModel(mesh, 0))
        return true;
    models = std::move(keptModels), names = std::move(keptNames);
    rebuildScene();
    return false;
}

bool gwPreview::addEditMeshNodeModel(const editMeshNode* mesh, std::uint64_t index)
{
    if (mesh == nullptr)
        return false;
    // Only the mesh is copied; other state of the source node, such as its material, is not
    // carried over.
    editMeshNode copy;
    *copy.getEditMesh() = *mesh->getEditMesh();
    return insert(std::move(copy), NUX::wstring(), index);
}

bool gwPreview::loadEditMeshNodeModel(const editMeshNode* mesh)
{
    if (mesh == nullptr || mesh->getEditMesh()->liveFn() == 0)
        return false;
    scene_.clear();
    models.clear();
    names.clear();
    return addEditMeshNodeModel(mesh, 0);
}

bool gwPreview::readFile(int kind, const NUX::wstring& path, editMeshNode& out) const
{
    NUX::MESH::editMesh& m = *out.getEditMesh();
    const std::filesystem::path file = toPath(path);
    // Any kind other than STL or PLY is read as NXM, so a new file kind needs its own branch here.
    const bool ok = kind == STL ? NUX::MESH::FILES::readStl(m, file, true)
                    : kind == PLY ? NUX::MESH::FILES::readPly(m, file)
                                  : NUX::MESH::FILES::readNxm(m, file);
    // A file that reads without error but holds no live face also counts as a failure.
    if (!ok || m.liveFn() == 0) {
        std::printf("gwPreview::load %s: cannot read %s\n", name.c_str(), file.string().c_str());
        return false;
    }
    return true;
}

bool gwPreview::loadFiles(int kind, const std::vector<NUX::wstring>& paths)
{
    // All files are read before anything is replaced.
    std::vector<editMeshNode> read(paths.size());
    // The first unreadable file ends the load with the current models and scene untouched.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!readFile(kind, paths[i], read[i]))
            return false;
    // An empty list of paths is a failure too, so it does not wipe the models shown.
    if (read.empty())
        return false;
    scene_.clear();
    models.clear();
    names.clear();
    // Appending at the current size keeps the models in the order of the paths. The result of
    // insert is not checked because readFile has already refused faceless meshes.
    for (std::size_t i = 0; i < read.size(); ++i)
        insert(std::move(read[i]), fileName(paths[i]), models.size());
    return true;
}

bool gwPreview::loadStlModel(const std::vector<NUX::wstring>* paths) { return paths != nullptr && loadFiles(STL, *paths); }
bool gwPreview::loadStlModel(NUX::wstring path) { return loadFiles(STL, {path}); }
// Adds beside the existing models, where the load variants replace them. A failed read stops at
// the && and never reaches insert.
bool gwPreview::addStlModel(NUX::wstring path, std::uint64_t index)
{
    editMeshNode m;
    return readFile(STL, path, m) && insert(std::move(m), fileName(path), index);
}
bool gwPreview::loadPlyModel(const std::vector<NUX::wstring>* paths) { return paths != nullptr && loadFiles(PLY, *paths); }
bool gwPreview::loadPlyModel(NUX::wstring path) { return loadFiles(PLY, {path}); }
bool gwPreview::addPlyModel(NUX::wstring path, std::uint64_t index)
{
    editMeshNode m;
    return readFile(PLY, path, m) && insert(std::move(m), fileName(path), index);
}
bool gwPreview::loadEModel(const std::vector<NUX::wstring>* paths) { return paths != nullptr && loadFiles(NXM, *paths); }
bool gwPreview::loadEModel(NUX::wstring path) { return loadFiles(NXM, {path}); }
bool gwPreview::addEModel(NUX::wstring path, std::uint64_t index)
{
    editMeshNode m;
    return readFile(NXM, path, m) && insert(std::move(m), fileName(path), index);
}

bool gwPreview::makeCylinder()
{
    constexpr int segments = 32;
    constexpr float radius = 5.0f, height = 10.0f;
    editMeshNode cylinder;
    NUX::MESH::editMesh& m = *cylinder.getEditMesh();
    // The two cap centres take vertices 0 and 1, so the ring starts at 2: step i has its bottom
    // vertex at 2 + 2i and its top vertex at 3 + 2i.
    const NUX::ulong32 bottom = m.addVertex({0, 0, 0}), top = m.addVertex({0, 0, height});
    for (int i = 0; i < segments; ++i) {
        const float a = 6.2831853f * float(i) / float(segments);
        m.addVertex({radius * std::cos(a), radius * std::sin(a), 0.0f});
        m.addVertex({radius * std::cos(a), radius * std::sin(a), height});
    }
    for (int i = 0; i < segments; ++i) {
        // The modulo closes the ring: at i = 31, b0 is 64 and t0 is 65, while b1 and t1 return to
        // 2 and 3. Each step adds two side triangles and one for each cap, 128 in all, with
        // corners ordered so that the normals point outwards.
        const NUX::ulong32 b0 = 2 + 2 * i, t0 = b0 + 1, b1 = 2 + 2 * ((i + 1) % segments), t1 = b1 + 1;
        m.addTriFace(b0, b1, t1);
        m.addTriFace(b0, t1, t0);
        m.addTriFace(bottom, b1, b0);
        m.addTriFace(top, t0, t1);
    }
    return insert(std::move(cylinder), NUX::GUI::widen("cylinder"), models.size());
}

NUX::MATH::axisAlignedBox3<float> gwPreview::getBoundingBox() const
{
    NUX::MATH::axisAlignedBox3<float> box;
    // Adding both corners of each model's own box gives the box around all of them. With no models
    // nothing is added, and callers test isNull for that case.
    for (const editMeshNode& model : models) {
        const auto b = model.getEditMesh()->computeBoundingBox();
        box.add(NUX::MATH::point3<float>(b.min.x, b.min.y, b.min.z));
        box.add(NUX::MATH::point3<float>(b.max.x, b.max.y, b.max.z));
    }
    return box;
}

void gwPreview::rebuildScene()
{
    // The scene points into the vector: emptied before the vector changes,
    // rebuilt after.
    scene_.clear();
    // The current scene count is passed as the index, so each model takes the next slot. The loop
    // must use references, since the scene is given the address of the element itself.
    for (editMeshNode& model : models)
        scene_.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN,
                                scene_.getSize(displaySG::MESH_MODEL, workSheet::UPPER_CROWN), &model, 0, 0);
    const auto box = getBoundingBox();
    centre = box.isNull() ? NUX::MATH::point3<float>(0.0f, 0.0f, 0.0f) : box.getCenter();
    // With fitView set, the view is fitted again on every rebuild, also after one model is
    // removed.
    if (fitView && !box.isNull())
        onChangeRotationCenter(0, 0, nullptr, box);
    showInfo();
}

void gwPreview::showInfo()
{
    if (info_ == nullptr)
        return;
    if (models.empty()) {
        info_->setCaption(text(noModelText), true);
        names_->setCaption(NUX::wstring(), true);
        return;
    }
    const auto box = getBoundingBox();
    // The size spans all models together. The cylinder alone, radius 5 and height 10, reads "10.00
    // x 10.00 x 10.00 mm".
    const auto d = box.pMax - box.pMin;
    char size[96];
    std::snprintf(size, sizeof size, "%.2f x %.2f x %.2f mm", double(d.x), double(d.y), double(d.z));
    info_->setCaption(text(modelsText) + u" " + NUX::GUI::widen(std::to_string(models.size())) + u"\n" +
                          text(sizeText) + u" " + NUX::GUI::widen(size),
                      true);
    NUX::wstring all;
    for (const NUX::wstring& n : names)
        all += (all.empty() ? u"" : u"\n") + (n.empty() ? NUX::wstring(u"-") : n);
    names_->setCaption(all, true);
}

void gwPreview::onCommandWidgetGroupMouseMoveEnter(const NUX::SYSTEM::INPUT::inputEvent*) {}
void gwPreview::onCommandWidgetGroupMouseMoveLeave(const NUX::SYSTEM::INPUT::inputEvent*) {}

void gwPreview::onTrackBallShowHide(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (toolbar_ != nullptr)
        toolbar_->visible = !toolbar_->isVisible();
}

void gwPreview::onChangeMeshShading(const NUX::SYSTEM::INPUT::inputEvent*)
{
    shaded = !shaded;
    setCommonMeshShadingRenderFlags();
}

void gwPreview::onChangeMeshRenderFlags(const NUX::SYSTEM::INPUT::inputEvent*) { setCommonMeshShadingRenderFlags(); }

void gwPreview::setCommonMeshShadingRenderFlags()
{
    // Writes the current shaded flag into every model's material, 0 for shaded and 1 otherwise,
    // and invalidates its render data so that what was built with the old setting is not kept.
    for (editMeshNode& model : models) {
        model.getMeshMaterial()->shading = shaded ? 0u : 1u;
        model.invalidateRenderData();
    }
}

// Also works before the widgets exist: the cleared flag makes widgetsInit call this again once the
// toolbar has been found.
void gwPreview::disableToolbar()
{
    toolbar = false;
    if (toolbar_ != nullptr)
        toolbar_->visible = false;
}

void gwPreview::setView(CAM_VIEW_MODE mode) { winInterface::setView(mode, true); }
