/*
 * Runs one-button mesh edits on a single model: deleting selected faces, filling holes or reducing
 * the face count. The base page keeps the model, its scene and its history; a click on the action
 * button takes a snapshot, calls the derived page's action() and then either rebuilds the data
 * derived from the mesh or puts the snapshot back. Undo and redo move whole meshes between two
 * stacks and rebuild the same data. After a change, showInfo() writes the page's current figure to
 * the label.
 */
#include "framework_types/pages/gwEdit.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/algo/decimation.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cmath>

using NUX::COMMON::displaySG;
using NUX::MESH::EDITING::editMeshNode;

namespace {
constexpr int selectedText = 9350;
constexpr int holesText = 9351;
constexpr int facesText = 9352;
constexpr int noModelText = 9353;
constexpr int percentText = 9354;

// Data derived from the mesh goes stale when its faces are replaced, so it is recomputed here;
// render data is invalidated last, once the new normals are in place.
void refresh(editMeshNode& model)
{
    model.getEditMesh()->computeEVEF();
    model.computeVertexFaceNormalizedNormals(true);
    model.invalidateRenderData();
}
} // namespace

// ---- meshHistory

void meshHistory::before(const editMeshNode& model)
{
    // A full copy is taken, because the coming change edits the mesh in place. Each step costs the
    // memory of a whole mesh, and the stack has no limit.
    undo_.push_back(*model.getEditMesh());
    redo_.clear();
}

bool meshHistory::undo(editMeshNode& model)
{
    if (undo_.empty())
        return false;
    // The current mesh goes to the redo stack before the snapshot overwrites it. With A as the
    // snapshot and B as the current mesh, undo leaves A in the model and B ready for redo().
    redo_.push_back(std::move(*model.getEditMesh()));
    *model.getEditMesh() = std::move(undo_.back());
    undo_.pop_back();
    refresh(model);
    return true;
}

bool meshHistory::redo(editMeshNode& model)
{
    if (redo_.empty())
        return false;
    undo_.push_back(std::move(*model.getEditMesh()));
    *model.getEditMesh() = std::move(redo_.back());
    redo_.pop_back();
    refresh(model);
    return true;
}

// ---- selectionTool

void selectionTool::render(NUX::RENDERING::renderingContext* context)
{
    ++renders;
    NUX::SG::node::render(context);
}

NUX::ulong32 selectionTool::select(editMeshNode& model, const NUX::MATH::matrix4<float>& viewProjection,
                                   bool remove) const
{
    // The drag may run in any direction, so the corners are sorted: start.x 0.4 and end.x -0.2
    // give the range -0.2 to 0.4.
    const float x0 = std::min(start.x, end.x), x1 = std::max(start.x, end.x);
    const float y0 = std::min(start.y, end.y), y1 = std::max(start.y, end.y);
    NUX::MESH::editMesh& m = *model.getEditMesh();
    NUX::ulong32 count = 0;
    for (NUX::ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        // A face is judged by the average of its corners alone: one that merely overlaps the
        // rectangle is left as it is, and faces hidden behind others are included, as no depth is
        // tested.
        NUX::MATH::point3<float> c(0.0f, 0.0f, 0.0f);
        for (NUX::ulong32 k = 0; k < m.fVNum(f); ++k)
            c = c + m.vPos(m.fV(f, k));
        c = c * (1.0f / float(m.fVNum(f)));
        const NUX::MATH::point3<float> p = viewProjection.transformPoint(c);
        if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) {
            m.selectFace(f, !remove);
            // Counts the faces hit, including those that were already in the wanted state.
            ++count;
        }
    }
    model.invalidateRenderData();
    return count;
}

// ---- gwMeshEditPage

gwMeshEditPage::gwMeshEditPage(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                               const std::string& name, const std::string& descriptor)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL), name_(name), descriptor_(descriptor),
      gate_(static_cast<NUX::GUI::widget*>(this))
{
    NUX::GUI::window::setName(NUX::GUI::widen(name));
}

gwMeshEditPage::~gwMeshEditPage()
{
    scene_.clear();
    scene_.root().disconnect();
    gate_.disconnect();
}

bool gwMeshEditPage::init() { return gwAppWindowInterface::init(); }

bool gwMeshEditPage::widgetsInit()
{
    const std::string p = name_ + "_";
    if (!loadDescriptor(descriptor_, p))
        return false;
    missing_.clear();
    panel_ = findWidget<NUX::GUI::panel>(p + "gPanel");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    auto* act = findWidget<NUX::GUI::button>(p + "gAction");
    auto* undo = findWidget<NUX::GUI::button>(p + "gUndo");
    auto* redo = findWidget<NUX::GUI::button>(p + "gRedo");
    // Checked before binding, so that no click handler is bound to a button that was not found.
    if (!reportMissing(descriptor_.c_str()))
        return false;
    bindClick<&gwMeshEditPage::onAction>(act, this);
    bindClick<&gwMeshEditPage::onUndoClick>(undo, this);
    bindClick<&gwMeshEditPage::onRedoClick>(redo, this);
    if (getSceneView() != nullptr && scene_.init(this, 0)) {
        scene_.root().disconnect();
        scene_.root().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
    }
    showInfo();
    return gwAppWindowInterface::widgetsInit();
}

void gwMeshEditPage::setGuiLanguage() { showInfo(); }
void gwMeshEditPage::draw() {}
void gwMeshEditPage::show() { gwAppWindowInterface::show(); }
void gwMeshEditPage::onLastMileRender() {}

void gwMeshEditPage::onNew() { setModel(nullptr); }

void gwMeshEditPage::setModel(editMeshNode* model)
{
    scene_.clear();
    // Snapshots carry no link to their model; kept across a switch, an undo would write the old
    // model's mesh into the new one.
    history_.clear();
    model_ = model;
    box.setNull();
    if (model_ != nullptr) {
        scene_.addModelFromMesh(displaySG::MESH_MODEL, workSheet::UPPER_CROWN, 0, model_, 0, 0);
        const auto b = model_->getEditMesh()->computeBoundingBox();
        box.add(NUX::MATH::point3<float>(b.min.x, b.min.y, b.min.z));
        box.add(NUX::MATH::point3<float>(b.max.x, b.max.y, b.max.z));
    }
    showInfo();
}

// Needs a model: model_ is used without a test, and onAction() has checked it before calling.
void gwMeshEditPage::changed()
{
    ::refresh(*model_);
    showInfo();
}

void gwMeshEditPage::onAction(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (model_ == nullptr)
        return;
    // Must come before action(), which works directly on the model: this snapshot is both the undo
    // step and the way back when action() returns false.
    history_.before(*model_);
    if (action())
        changed();
    else
        history_.undo(*model_), history_.clear(), showInfo();
}

void gwMeshEditPage::onUndo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // The history refreshes the model itself, so only the label is left to update.
    if (model_ != nullptr && history_.undo(*model_))
        showInfo();
}

void gwMeshEditPage::onRedo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (model_ != nullptr && history_.redo(*model_))
        showInfo();
}

// ---- gwEdit

gwEdit::gwEdit(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name)
    : gwMeshEditPage(parent, trackball, name, "gwEdit")
{
}

bool gwEdit::action()
{
    NUX::MESH::editMesh& m = *getModel()->getEditMesh();
    bool any = false;
    // Deletes while walking by index; compact() waits until after the loop, because closing the
    // gaps would renumber faces still to be visited.
    for (NUX::ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && m.isFaceSelected(f)) {
            m.deleteFace(f);
            any = true;
        }
    if (!any)
        return false;
    m.removeUnReferenceVertex();
    m.compact();
    return true;
}

void gwEdit::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (getModel() == nullptr)
        return;
    NUX::MESH::editMesh& m = *getModel()->getEditMesh();
    // The container calls onNext() before commitModel(), so the model is handed over with no face
    // selected.
    for (NUX::ulong32 f = 0; f < m.fn(); ++f)
        m.selectFace(f, false);
    showInfo();
}

void gwEdit::onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* e) { gwMeshEditPage::onKeyUp(e); }

void gwEdit::showInfo()
{
    // The label is null until widgetsInit() has found it, and setModel() can be called earlier.
    if (info_ == nullptr)
        return;
    if (getModel() == nullptr) {
        info_->setCaption(text(noModelText), true);
        return;
    }
    info_->setCaption(text(selectedText) + u" " + NUX::GUI::widen(std::to_string(getModel()->getEditMesh()->getSelFn())),
                      true);
}

// ---- gwHoleFilling

gwHoleFilling::gwHoleFilling(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name)
    : gwMeshEditPage(parent, trackball, name, "gwHoleFilling")
{
}

bool gwHoleFilling::action()
{
    NUX::MESH::ALGO::HOLEFILLING::computeHoleFillingParams params;
    params.maxHoleDiameter = 0.0f;
    params.maxHoleEdges = 0;
    NUX::MESH::ALGO::HOLEFILLING::computeTriangulateHole(*getModel(), params);
    // The counts stay in the page for showInfo(): with three holes reported and two of them
    // filled, it shows 2 / 3 and the action counts as a change.
    holes = params.holes.size();
    filled = 0;
    for (const auto& h : params.holes)
        filled += h.result == NUX::MESH::ALGO::HOLEFILLING::HOLE_FILLING_OK ? 1 : 0;
    return filled > 0;
}

void gwHoleFilling::onNext(const NUX::SYSTEM::INPUT::inputEvent*) {}

void gwHoleFilling::showInfo()
{
    if (info_ == nullptr)
        return;
    if (getModel() == nullptr) {
        info_->setCaption(text(noModelText), true);
        return;
    }
    info_->setCaption(text(holesText) + u" " + NUX::GUI::widen(std::to_string(filled) + " / " + std::to_string(holes)),
                      true);
}

// ---- gwDeci

gwDeci::gwDeci(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name)
    : gwMeshEditPage(parent, trackball, name, "gwDeci")
{
}

bool gwDeci::widgetsInit()
{
    // The base goes first: it loads the descriptor and finds panel_, the parent for the percentage
    // input.
    if (!gwMeshEditPage::widgetsInit())
        return false;
    if (!percentage_.widgetInit(name_ + "_gPercentage", getGui(), frameworkApplication())) {
        missing_.push_back(name_ + "_gPercentage");
        return reportMissing("gwDeci");
    }
    NUX::COMMON::adoptWidget(panel_, percentage_.container);
    percentage_.showSlider(true, true);
    percentage_.minimum = 5.0f, percentage_.maximum = 95.0f, percentage_.step = 5.0f, percentage_.defaultValue = 50.0f;
    percentage_.decimals = 0;
    percentage_.setValue(50.0f, false);
    percentage_.setCaption(text(percentText));
    return true;
}

bool gwDeci::action()
{
    NUX::MESH::editMesh& m = *getModel()->getEditMesh();
    const NUX::ulong32 before = m.liveFn();
    // Rounds to the nearest face count, halves upwards: 1001 faces at 50 percent give 500.5, so
    // 501. At 5 percent, 9 faces give 0.45, so 0, and nothing is decimated.
    const auto target = static_cast<NUX::ulong32>(std::lround(double(before) * percentage_.getValue() / 100.0));
    // The tests run left to right: decimate() is not called for a target of 0, and liveFn() is
    // read after it. A run that removes no face returns false, so onAction() restores the
    // snapshot.
    return target > 0 && NUX::MESH::ALGO::REMESHING::decimate(*getModel(), target) && m.liveFn() < before;
}

void gwDeci::showInfo()
{
    if (info_ == nullptr)
        return;
    if (getModel() == nullptr) {
        info_->setCaption(text(noModelText), true);
        return;
    }
    info_->setCaption(text(facesText) + u" " + NUX::GUI::widen(std::to_string(getModel()->getEditMesh()->liveFn())),
                      true);
}
