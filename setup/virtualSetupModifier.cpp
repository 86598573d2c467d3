/*
 * Drives the display and editing of one jaw's positions. init connects the gingiva solver to
 * deformedNode and selects the last layer; it has to run before positions are shown. showPosition
 * then hands the layer's tooth matrices to the solver, lets it deform the mesh and copies the
 * result for the caller. The current position is shared by the editing methods, which compare or
 * copy tooth states between it and the position before. Position 0 is baseLayer, and higher
 * numbers refer to the layers of virtualSetup.
 */
#include "setup/virtualSetupModifier.h"

#include "framework_types/applicationInterface.h"
#include "setup/setupDescriptor.h"
#include "setup/virtualSetupDescriptor.h"

#include <iostream>
#include <iterator>
#include <vector>

using NUX::MESH::EDITING::editMeshNode;

virtualSetupModifier::virtualSetupModifier(std::uint64_t jawIndex) : jaw(jawIndex) {}

virtualSetupModifier::~virtualSetupModifier()
{
    gingiva.release();
    position = 0;
    deformedNode = editMeshNode();
    rebuildFaceTree = true;
}

bool virtualSetupModifier::segmented() const { return setup != nullptr && setup->segmentation.isValid(); }

// Unlike the descriptor's own lookup, 0 gives a real object here, so callers can treat the initial
// position like the others. Null means that there is no setup or that n lies past the last layer.
vsLayerDescriptor* virtualSetupModifier::layerAt(std::uint64_t n)
{
    if (n == 0) return &baseLayer;
    if (virtualSetup == nullptr || n > virtualSetup->layers.size()) return nullptr;
    return &*std::next(virtualSetup->layers.begin(), static_cast<std::ptrdiff_t>(n - 1));
}

const vsLayerDescriptor* virtualSetupModifier::layerAt(std::uint64_t n) const
{
    return const_cast<virtualSetupModifier*>(this)->layerAt(n);
}

void virtualSetupModifier::reset()
{
    // The solver is released before the node it points to is emptied.
    gingiva.release();
    position = 0;
    deformedNode = editMeshNode();
    rebuildFaceTree = true;
}

// Returns false only if the solver fails to initialise for a jaw that has layers. An unsegmented
// jaw stays at position 0 and shows the scanned mesh.
bool virtualSetupModifier::init()
{
    reset();
    // A virtual setup assigned beforehand is kept; the one inside setup is only the fallback.
    if (virtualSetup == nullptr && setup != nullptr) virtualSetup = &setup->virtualSetup;

    const bool isSegmented = segmented();
    if (!isSegmented && scannedJaw != nullptr) {
        deformedNode = *scannedJaw;
        deformedNode.computeVertexFaceNormalizedNormals(true);
        deformedNode.getEditMesh()->computeEdges(false);
        deformedNode.getEditMesh()->computeVE(true);
    }

    // The deformed mesh is drawn like every displayed model: with the
    // settings' shared render mode and flags.
    if (owner != nullptr && owner->settings != nullptr) {
        auto& mode = owner->settings->sharedRenderMode();
        auto& flags = owner->settings->sharedRenderFlags();
        deformedNode.renderStates.shading.disconnect(&mode);
        deformedNode.renderStates.shading.connect(&mode, true);
        deformedNode.renderStates.displayFlags.disconnect(&flags);
        deformedNode.renderStates.displayFlags.connect(&flags, true);
    }

    // A setup is invalid without layers, or when it has no brackets and some layer moves no tooth.
    // It is then started over with a single layer, whose caption is the default text followed by
    // 1, or just 1 without an owner.
    if (isSegmented && virtualSetup != nullptr && !virtualSetup->isValid()) {
        virtualSetup->clear();
        NUX::wstring name = owner != nullptr ? owner->getText(defaultPositionText) : NUX::wstring();
        addLayer(name + u"1");
    }

    // Opens on the final position: three layers give 3. This must follow the block above, which
    // can change the number of layers.
    position = (isSegmented && virtualSetup != nullptr) ? virtualSetup->layers.size() : 0;

    // The solver keeps a pointer to this member, so assigning a new mesh to the node leaves the
    // pointer valid.
    gingiva.deformed = &deformedNode;
    gingiva.setSetup(setup);
    std::cout << "A lumo.DeformedMesh->fn(): " << deformedNode.fn() << '\n';
    if (position > 0) {
        if (!gingiva.init(setup)) {
            std::cout << "lumo.init FALSE\n";
            return false;
        }
        std::cout << "B lumo.DeformedMesh->fn(): " << deformedNode.fn() << '\n';
    }
    return true;
}

// The index is stored even when nothing can be shown for it, which is why the editing methods
// check layerAt(position) before using it.
void virtualSetupModifier::setPosition(std::uint64_t index)
{
    position = index;
    if (!segmented() || virtualSetup == nullptr || virtualSetup->layers.empty()) return;
    const vsLayerDescriptor* layer = layerAt(index);
    if (layer == nullptr) return;
    for (int t = 0; t < toothCount; ++t)
        gingiva.setToothMatrix(t, layer->toothStates[static_cast<std::size_t>(t)].getCurrentMatrix(), true);
}

// Passes a trial matrix to the solver; the tooth state of the layer is not written here.
void virtualSetupModifier::setToothMatrix(int tooth, const NUX::MATH::matrix4<float>& matrix)
{
    if (layerAt(position) == nullptr) return;
    gingiva.setToothMatrix(tooth, matrix, false);
}

// The order is fixed: matrices first, then the solver, then the copy of its result. The mesh is
// copied even if the solver reports failure, and target may be null when no copy is wanted.
bool virtualSetupModifier::showPosition(std::uint64_t index, editMeshNode* target)
{
    setPosition(index);
    const bool solved = gingiva.apply(rebuildFaceTree);
    buildStageMesh(target);
    return solved;
}

bool virtualSetupModifier::buildStageMesh(editMeshNode* target) const
{
    if (target == nullptr) return true;
    // The stage model keeps the surface only (positions, triangles, normals):
    // it is shown and saved, never edited, and one is kept per stage.
    const auto& source = *deformedNode.getEditMesh();
    // The compact copy below assumes three corners per face, so a single other polygon switches to
    // the full copy.
    for (NUX::ulong32 f = 0; f < source.fn(); ++f)
        if (source.F2VNUM(f) != 3) {
            *target = deformedNode; // polygons: the whole mesh
            return true;
        }
    *target = editMeshNode();
    auto& mesh = *target->getEditMesh();
    std::vector<NUX::MATH::point3<float>> points(source.vn());
    for (NUX::ulong32 v = 0; v < source.vn(); ++v) points[v] = source.vPos(v);
    // Vertices go into the empty mesh in source order, so the corner indices of the source can be
    // used unchanged. Normals are computed last because they need both vertices and triangles.
    mesh.addVertices(points.data(), source.vn());
    std::vector<NUX::ulong32> corners;
    corners.reserve(std::size_t(source.fn()) * 3);
    for (NUX::ulong32 f = 0; f < source.fn(); ++f)
        for (NUX::ulong32 i = 0; i < 3; ++i) corners.push_back(source.fV(f, i));
    mesh.addTriFaces(corners.data(), source.fn());
    target->computeVertexFaceNormalizedNormals(true);
    return true;
}

void virtualSetupModifier::measureToothMovement(std::uint64_t from, std::uint64_t to,
                                                const toothSegmentationDescriptor& segmentation,
                                                std::array<float, 16>& perTooth, float& average,
                                                float& maximum) const
{
    stageCount::measureToothMovement(*this, from, to, segmentation, perTooth, average, maximum);
}

// There is no check here: n must be 0 or the number of an existing layer, and tooth a valid index.
const virtualSetupModifier::state& virtualSetupModifier::toothState(std::uint64_t n, int tooth) const
{
    return layerAt(n)->toothStates[static_cast<std::size_t>(tooth)];
}

virtualSetupModifier::state& virtualSetupModifier::toothState(std::uint64_t n, int tooth)
{
    return layerAt(n)->toothStates[static_cast<std::size_t>(tooth)];
}

// k from 0 to 5 selects value0 to value5, and other values change nothing. The layer itself must
// exist.
void virtualSetupModifier::setStageLimit(std::uint64_t n, int k, float value)
{
    vsLayerDescriptor& l = *layerAt(n);
    float* v[6] = {&l.value0, &l.value1, &l.value2, &l.value3, &l.value4, &l.value5};
    if (k >= 0 && k < 6) *v[k] = value;
}

float virtualSetupModifier::stageLimit(std::uint64_t n, int k) const
{
    const vsLayerDescriptor& l = *layerAt(n);
    const float v[6] = {l.value0, l.value1, l.value2, l.value3, l.value4, l.value5};
    return (k >= 0 && k < 6) ? v[k] : 0.0f;
}

// The initial position counts too, so three layers give 4, and a jaw without segmentation still
// has 1.
std::uint64_t virtualSetupModifier::getPositionCount() const
{
    if (!segmented() || virtualSetup == nullptr) return 1;
    return virtualSetup->layers.size() + 1;
}

void virtualSetupModifier::resetToPrevious()
{
    if (layerAt(position) == nullptr) return;
    for (int t = 0; t < toothCount; ++t) takePreviousToothState(t);
}

// Copies only the reference and current poses from the position before and returns the former
// state, so a caller can restore it. At position 0 there is nothing before, and a default state is
// returned without any change.
virtualSetupModifier::state virtualSetupModifier::takePreviousToothState(int tooth)
{
    if (position == 0 || layerAt(position) == nullptr) return state();
    state& now = toothState(position, tooth);
    // This has to be a copy, as now refers to the state overwritten below.
    state old = now;
    const state& before = toothState(position - 1, tooth);
    now.reference = before.reference;
    now.current = before.current;
    return old;
}

bool virtualSetupModifier::isToothMoved(int tooth) const
{
    if (position == 0 || layerAt(position) == nullptr) return false;
    return toothState(position, tooth) != toothState(position - 1, tooth);
}

// The new layer inherits the models of the last layer, including their cuts, or those of the
// segmentation if it is the first. Tooth states are not copied. The result is a list index: the
// first layer returns 0 but is position 1.
std::size_t virtualSetupModifier::addLayer(const NUX::wstring& caption)
{
    const vsLayerDescriptor* last =
        (virtualSetup != nullptr && !virtualSetup->layers.empty()) ? &virtualSetup->layers.back() : nullptr;
    const modelDataBase* teeth = last != nullptr ? &last->teethModels
                                 : setup != nullptr ? &setup->segmentation.teeth
                                                    : nullptr;
    const modelDataBase* roots = last != nullptr ? &last->teethRootModels
                                 : setup != nullptr ? &setup->segmentation.toothRoots
                                                    : nullptr;
    // Adding to a list does not move its elements, so the model pointers taken from the last layer
    // remain valid.
    vsLayerDescriptor& added = virtualSetup->layers.emplace_back();
    added.Caption = caption;
    std::vector<NUX::wstring> files;
    if (teeth != nullptr) teeth->cloneTo(&added.teethModels, files);
    if (roots != nullptr) roots->cloneTo(&added.teethRootModels, files);
    return virtualSetup->layers.size() - 1;
}

void virtualSetupModifier::removeLayer(std::size_t listIndex)
{
    if (virtualSetup == nullptr || listIndex >= virtualSetup->layers.size()) return;
    virtualSetup->layers.erase(std::next(virtualSetup->layers.begin(), static_cast<std::ptrdiff_t>(listIndex)));
    // Keeps the position within the list: with three layers and position 3, removing one leaves
    // position 2.
    if (position > virtualSetup->layers.size()) position = virtualSetup->layers.size();
}
