/*
 * Computes the rigid placement that lays one triangle on another and offers it through a wizard
 * page with align, undo and redo buttons. The container owns the page and sets itself as the
 * page's aligner, so clicks on the page end in the container's align, undo and redo. Aligning runs
 * threePointAlignment on the stored points, replaces movingMatrix and records it; the records
 * bring a matrix back through restore. The points must be set before aligning, and onNew drops
 * points, meshes, matrix and history together.
 */
#include "framework_types/pages/gw123Align.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

using point3f = NUX::MATH::point3<float>;

namespace {
constexpr int titleText = 9358;
constexpr int degenerateText = 9312;

// Orthonormal frame of a triangle: first edge, in-plane normal to it, plane normal.
bool frameOf(const std::array<point3f, 3>& t, std::array<point3f, 3>& axes)
{
    const point3f e1 = t[1] - t[0], e2 = t[2] - t[0];
    const point3f n = e1.cross(e2);
    // The tests are negated so that NaN coordinates fail too. The length of n is twice the
    // triangle's area, which catches three points on one line even when the first edge is long.
    if (!(e1.length() > 1e-6f) || !(n.length() > 1e-9f))
        return false;
    axes[0] = e1.normalized();
    axes[2] = n.normalized();
    // Normal cross first edge gives a unit vector that completes a right-handed frame, as z cross
    // x gives y. Both triangles are framed this way, so the matrix between them is a rotation and
    // not a mirroring.
    axes[1] = axes[2].cross(axes[0]);
    return true;
}

NUX::MESH::POSTPROCESSING::triMesh toTriMesh(const NUX::MESH::meshInterface& mesh)
{
    NUX::MESH::POSTPROCESSING::triMesh out;
    // Vertices are copied without gaps, even those used only by deleted faces, so the face corners
    // can serve as indices unchanged.
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v)
        out.positions.push_back(mesh.vPos(v));
    for (NUX::ulong32 f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        // Splits a polygon into a fan around its first corner: a quad 0 1 2 3 becomes 0 1 2 and 0
        // 2 3. A face with fewer than three corners adds nothing.
        for (NUX::ulong32 k = 1; k + 1 < mesh.f2vNum(f); ++k) {
            out.indices.push_back(mesh.fV(f, 0));
            out.indices.push_back(mesh.fV(f, k));
            out.indices.push_back(mesh.fV(f, k + 1));
        }
    }
    return out;
}
} // namespace

bool threePointAlignment(const std::array<point3f, 3>& fixed, const std::array<point3f, 3>& moving,
                         NUX::MATH::matrix4<float>& placement)
{
    // Set ahead of the checks, so a degenerate triangle yields the identity and not the caller's
    // old matrix.
    placement = NUX::MATH::matrix4<float>(true);
    std::array<point3f, 3> f, m;
    if (!frameOf(fixed, f) || !frameOf(moving, m))
        return false;
    // R maps moving axis k onto fixed axis k: R = sum_k f_k m_k^T.
    float r[3][3] = {};
    for (int k = 0; k < 3; ++k) {
        const float fk[3] = {f[k].x, f[k].y, f[k].z}, mk[3] = {m[k].x, m[k].y, m[k].z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] += fk[i] * mk[j];
    }
    const point3f cf = (fixed[0] + fixed[1] + fixed[2]) * (1.0f / 3.0f);
    const point3f cm = (moving[0] + moving[1] + moving[2]) * (1.0f / 3.0f);
    const float c[3] = {cm.x, cm.y, cm.z};
    const float target[3] = {cf.x, cf.y, cf.z};
    // Row vectors: p' = p * M, so M(row, col) = R(col, row), the translation in row 3.
    for (int i = 0; i < 3; ++i) {
        // The translation is the fixed centroid minus the rotated moving centroid. Without
        // rotation, a moving centroid of (1, 0, 0) and a fixed one of (5, 2, 0) give (4, 2, 0) in
        // row 3.
        float t = target[i];
        for (int j = 0; j < 3; ++j) {
            placement(j, i) = r[i][j];
            t -= r[i][j] * c[j];
        }
        placement(3, i) = t;
    }
    return true;
}

// ---- gw123AlignPreview

gw123AlignPreview::gw123AlignPreview(NUX::SYSTEM::winBase* parent, const std::string& name,
                                     NUX::CAM::trackballNode* trackball)
    : gwPreview(parent, name, false, true, trackball, true)
{
}

bool gw123AlignPreview::init() { return gwPreview::init(); }
void gw123AlignPreview::draw() {}

void gw123AlignPreview::onNew()
{
    gwPreview::onNew();
    picks.clear();
    pickedFixed = pickedMoving = 0;
}

void gw123AlignPreview::setTrackBallReset()
{
    ++resets;
    onTrackBallReset(nullptr);
}

void gw123AlignPreview::onLastMileRender() { ++renders; }

void gw123AlignPreview::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // Calling pop_back on an empty vector is undefined, so an undo without picks does nothing.
    if (!picks.empty())
        picks.pop_back();
}

void gw123AlignPreview::onRedo(const NUX::SYSTEM::INPUT::inputEvent*) {}

// ---- gw123Align

gw123Align::gw123Align(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL), name_(name)
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
}

bool gw123Align::init() { return gwAppWindowInterface::init(); }

bool gw123Align::widgetsInit()
{
    const std::string p = name_ + "_";
    if (!loadDescriptor("gw123Align", p))
        return false;
    missing_.clear();
    findWidget<NUX::GUI::panel>(p + "gPanel");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    auto* alignButton = findWidget<NUX::GUI::button>(p + "gAlign");
    auto* undo = findWidget<NUX::GUI::button>(p + "gUndo");
    auto* redo = findWidget<NUX::GUI::button>(p + "gRedo");
    // The buttons are bound only after this check has passed, because binding needs widgets that
    // were found.
    if (!reportMissing("gw123Align"))
        return false;
    bindClick<&gw123Align::onAlign>(alignButton, this);
    bindClick<&gw123Align::onUndoClick>(undo, this);
    bindClick<&gw123Align::onRedoClick>(redo, this);
    return gwAppWindowInterface::widgetsInit();
}

void gw123Align::setGuiLanguage() {}
void gw123Align::draw() {}
void gw123Align::show() { gwAppWindowInterface::show(); }
void gw123Align::onNew() { aligned = 0; }
void gw123Align::onLastMileRender() {}

void gw123Align::showInfo(const NUX::wstring& t)
{
    // The label is null until widgetsInit has found it, so earlier calls are ignored.
    if (info_ != nullptr)
        info_->setCaption(t, true);
}

void gw123Align::onAlign(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (aligner == nullptr)
        return;
    // A success clears the message that an earlier degenerate triangle left behind.
    if (aligner->align())
        ++aligned, showInfo(NUX::wstring());
    else
        showInfo(text(degenerateText));
}

void gw123Align::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (aligner != nullptr)
        aligner->undo();
}

void gw123Align::onRedo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (aligner != nullptr)
        aligner->redo();
}

// ---- gwWizardContainer123Align

gwWizardContainer123Align::gwWizardContainer123Align(NUX::SYSTEM::winBase* parent, const std::string& name,
                                                     NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball)
{
}

gwWizardContainer123Align::~gwWizardContainer123Align() = default;

bool gwWizardContainer123Align::widgetsInit()
{
    // The page name becomes the prefix of the widget ids: a container named "X" looks for
    // "XPage_gAlign". The aligner is set before the widgets are built, since the page ignores its
    // buttons while it is null.
    page_ = std::make_unique<gw123Align>(this, getTrackball(), getName() + "Page");
    page_->owner = this;
    page_->aligner = this;
    return widgetsInitWithPage(*page_, titleText);
}

void gwWizardContainer123Align::setGuiLanguage() { gwWizardContainer::setGuiLanguage(); }
void gwWizardContainer123Align::show() { gwWizardContainer::show(); }

void gwWizardContainer123Align::onNew()
{
    gwWizardContainer::onNew();
    // A caller's completion delegate ends with the alignment it waited for.
    delegateHandle = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>();
    fixed = {};
    moving = {};
    fixedName.clear();
    movingName.clear();
    movingMatrix = NUX::MATH::matrix4<float>(true);
    // The history has to go with the matrix, or an undo could bring back a placement that belonged
    // to the previous meshes.
    undoRedo.clear();
    fixedPoints_ = {};
    movingPoints_ = {};
}

void gwWizardContainer123Align::onPrev(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onPrev(e); }
void gwWizardContainer123Align::onNext(const NUX::SYSTEM::INPUT::inputEvent* e)
{
    // A caller waiting for the placement (its completion delegate) takes it
    // and goes on from there; otherwise the base container's Next.
    if (delegateHandle) {
        // The local copy keeps the delegate alive during the call, which may lead to onNew and so
        // reset delegateHandle.
        const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> done = delegateHandle;
        done->invoke();
        return;
    }
    gwWizardContainer::onNext(e);
}
void gwWizardContainer123Align::onCancel(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onCancel(e); }

bool gwWizardContainer123Align::setFixed(const NUX::MESH::meshInterface* mesh, const NUX::wstring& name)
{
    if (mesh == nullptr)
        return false;
    // Only the mesh and its name change here; the points and the moving matrix keep their values
    // until they are set again or onNew runs.
    fixed = toTriMesh(*mesh);
    fixedName = name;
    return true;
}

bool gwWizardContainer123Align::setMoving(const NUX::MESH::meshInterface* mesh, const NUX::wstring& name)
{
    if (mesh == nullptr)
        return false;
    moving = toTriMesh(*mesh);
    movingName = name;
    return true;
}

void gwWizardContainer123Align::restore(void* matrix)
{
    // The pointer is untyped, so the records that use this delegate must hold a matrix4<float>, as
    // those pushed by align do.
    movingMatrix = *static_cast<NUX::MATH::matrix4<float>*>(matrix);
}

bool gwWizardContainer123Align::align()
{
    // A local result is needed because threePointAlignment writes the identity on failure, which
    // would wipe out the current movingMatrix.
    NUX::MATH::matrix4<float> placement;
    if (!threePointAlignment(fixedPoints_, movingPoints_, placement))
        return false;
    auto back = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainer123Align::restore>));
    // The stack keeps the matrix after each change, the first record the one before.
    if (undoRedo.getUndoStack().empty())
        undoRedo.push(new NUX::SYSTEM::undoRedoRecord<NUX::MATH::matrix4<float>>(movingMatrix, back, back));
    movingMatrix = placement;
    undoRedo.push(new NUX::SYSTEM::undoRedoRecord<NUX::MATH::matrix4<float>>(movingMatrix, back, back));
    return true;
}
