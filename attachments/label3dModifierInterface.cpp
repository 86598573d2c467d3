/*
 * Builds a label's text from one glyph mesh per character and fits it onto another mesh. setShape
 * looks up the glyphs, lays them out along x, merges them into the record's own mesh and rebuilds
 * that mesh's derived data, with the base vertices left selected. placeLabelOnMesh runs setShape
 * first, so the inherited placement gets the current text and not an earlier mesh.
 */
#include "attachments/label3dModifierInterface.h"

#include "engine_types/mesh/algo/meshPostprocessing.h"

#include <cctype>
#include <cmath>
#include <vector>

using NUX::MESH::EDITING::editMeshNode;

namespace {

constexpr std::uint32_t treeLeafSize = 40;

} // namespace

label3dModifierInterface::label3dModifierInterface()
{
    channelTag = glyphChannelTag;
    shapeFolder = u"\\attachment\\label3D\\";
    keepFileSelection = false;
}

NUX::wstring label3dModifierInterface::labelText(const label3dDescriptor& record)
{
    NUX::wstring text;
    // Only ASCII is capitalised, which also keeps toupper's argument in its valid range. Prefix
    // "ab" with number text "12" gives "AB12".
    for (const char16_t c : record.Prefix)
        text.push_back(c < 128 ? static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c))) : c);
    if (!record.HideNumbers) text += record.numberText;
    return text;
}

NUX::wstring label3dModifierInterface::glyphName(char16_t c)
{
    NUX::wstring name(1, c);
    name += u".am";
    return name;
}

bool label3dModifierInterface::setShape(attachmentDescriptor& record, const NUX::wstring&)
{
    if (!record.mesh) record.mesh = std::make_unique<editMeshNode>();
    // A record of another type gives an empty text and so no glyphs, not an error.
    const auto* label = dynamic_cast<const label3dDescriptor*>(&record);
    const NUX::wstring text = label != nullptr ? labelText(*label) : NUX::wstring();

    std::vector<const editMeshNode*> glyphs;
    std::vector<float> widths;
    float total = 0.0f;
    for (const char16_t c : text) {
        const attachmentShape* shape = nullptr;
        // A skipped character adds neither width nor gap, so its neighbours close up.
        if (!findShape(glyphName(c), shape) || !shape->mesh) continue;
        const auto box = shape->mesh->computedBoundingBoxVert(true);
        const float w = box.isEmpty() ? 0.0f : box.max.x - box.min.x;
        glyphs.push_back(shape->mesh.get());
        widths.push_back(w);
        total += w;
    }
    std::vector<matrix4f> placements;
    placements.reserve(glyphs.size());
    // The empty check keeps the unsigned size() - 1 from wrapping. Widths 2 and 3 give 5.5 with
    // the gap: left starts at -2.75 and the glyph origins land at -1.75 and 1.25.
    const float lineWidth = total + glyphGap * float(glyphs.empty() ? 0 : glyphs.size() - 1);
    float left = -lineWidth / 2.0f;
    for (const float w : widths) {
        placements.push_back(matrix4f::translation(point3f(left + w / 2.0f, 0.0f, 0.0f)));
        left += w + glyphGap;
    }

    editMeshNode& node = *record.mesh;
    node.clear();
    NUX::MESH::ALGO::POSTPROCESSING::buildFrom(glyphs, placements, node);
    node.deselectAllFaces();
    node.deselectAllVertices();
    auto* mesh = node.getEditMesh();
    mesh->deselectAllEdges();
    // Deleted vertices still have an index below vn(), so they are skipped here.
    for (std::uint32_t v = 0; v < mesh->vn(); ++v)
        if (!mesh->isVertDeleted(v) && std::abs(mesh->vPos(v).y) < selectionTolerance) node.selectVert(v);
    record.referenceDirection = point3f(0.0f, 1.0f, 0.0f);
    mesh->computeEdges(false);
    mesh->computeVE(true);
    node.computeVertexFaceNormalizedNormals(true);
    node.computedBoundingBoxRef(true);
    node.computeFABBTree(treeLeafSize);
    node.setRenderFlags(NUX::MESH::meshInterface::RENDER_FACES);
    node.setRenderMode(NUX::MESH::meshInterface::MESH_SHADING_FLAT);
    mesh->invalidateAllRenderFlags();
    return true;
}

bool label3dModifierInterface::placeLabelOnMesh(label3dDescriptor& record, const editMeshNode* mesh)
{
    if (!setShape(record, NUX::wstring())) {
        record.onNew();
        return false;
    }
    // Tested after setShape, so the text is rebuilt even when there is no mesh to place it on.
    if (mesh == nullptr) return false;
    // With the plane kept the placement only casts rays at the mesh: it is
    // not changed, so a stage's shared tooth or gingiva mesh can be passed.
    return placeOnToothSurface(adaptAfterPlacement, false, record, const_cast<editMeshNode&>(*mesh), nullptr,
                               point3f(0.0f, 0.0f, 0.0f));
}
