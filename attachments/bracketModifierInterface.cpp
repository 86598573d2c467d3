#include "attachments/bracketModifierInterface.h"

#include "cadengine/boundingKeyComputation.h"
#include "engine_types/mesh/ballMesh.h"
#include "platform/os/osPath.h"

#include <iostream>
#include <string>

using NUX::MESH::EDITING::editMeshNode;
using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

std::string makeBracketChannelTag()
{
    std::string tag = "bracket.reference.matrix";
    while (tag.size() < 243) tag += ".0123456789";
    tag.resize(243);
    return tag;
}

point3f normalized(const point3f& v)
{
    const float l = v.length();
    return l > 0.0f ? v * (1.0f / l) : v;
}

// The direction in which the part is pressed onto the tooth.
point3f pressDirection(const attachmentDescriptor& record)
{
    point3f x, y, z;
    record.shapeState.getNormalizedShapeAxes(x, y, z);
    matrix4f inclinationX(true);
    inclinationX.setRotateDeg(-record.InclinationX, x);
    matrix4f inclinationZ;
    record.getInclinationZMatrix(inclinationZ);
    return normalized((inclinationX * inclinationZ).transformVector(record.Plane.normal));
}

void prepareForDisplay(editMeshNode& node)
{
    node.computedBoundingBoxRef(true);
    node.computeFABBTree(40);
    node.getEditMesh()->invalidateAllRenderFlags();
}

std::string narrow(const NUX::wstring& s)
{
    std::string out;
    for (char16_t c : s) out += c < 128 ? char(c) : '?';
    return out;
}

} // namespace

const std::string bracketChannelTag = makeBracketChannelTag();

bracketModifierInterface::bracketModifierInterface()
{
    channelTag = bracketChannelTag;
    shapeFolder = u"\\brackets\\";
    transformToReference = false;
    adaptAfterPlacement = true;
    keepFileSelection = true;
}

void bracketModifierInterface::clearJigTables()
{
    for (int j = 0; j < jawCount; ++j)
        for (int t = 0; t < toothCount; ++t) {
            jigOfTooth[j][t] = nullptr;
            auxJigOfTooth[j][t] = nullptr;
        }
}

void bracketModifierInterface::openLibrary(const NUX::wstring& brand, const NUX::wstring& model)
{
    std::cout << "buildList: " << narrow(brand) << " - " << narrow(model) << std::endl;
    if (library.Brand == brand && library.Model == model)
        return;
    // A catalogue that cannot be read leaves the asked names and no shapes.
    if (!library.openFromXML(brand, model)) {
        library.clear();
        library.Brand = brand;
        library.Model = model;
    }
    clearJigTables();
    shapeList.clear();
    if (!NUX::KNOBWRIGHT::bracketsLibraryDescriptor::isSafeName(brand) ||
        !NUX::KNOBWRIGHT::bracketsLibraryDescriptor::isSafeName(model))
        return;
    const std::filesystem::path folder = NUX::KNOBWRIGHT::bracketsLibraryDescriptor::getRootFolder() /
                                         std::filesystem::path(brand) / std::filesystem::path(model);
    auto readOptional = [&](const NUX::wstring& name, std::unique_ptr<editMeshNode>& out) {
        if (name.empty() || !NUX::KNOBWRIGHT::bracketsLibraryDescriptor::isSafeName(name))
            return;
        auto node = std::make_unique<editMeshNode>();
        if (readShapeFile(*node, (folder / std::filesystem::path(name)).u16string()))
            out = std::move(node);
    };
    for (int jaw = 0; jaw < jawCount; ++jaw)
        for (int tooth = 0; tooth < toothCount; ++tooth)
            for (const NUX::KNOBWRIGHT::bracketVariant& variant : library.getVariants(jaw, tooth)) {
                // File names stay inside the model folder.
                if (!NUX::KNOBWRIGHT::bracketsLibraryDescriptor::isSafeName(variant.Bracket))
                    continue;
                attachmentShape entry;
                entry.mesh = std::make_unique<editMeshNode>();
                if (!readShapeFile(*entry.mesh, (folder / std::filesystem::path(variant.Bracket)).u16string()))
                    continue;
                readOptional(variant.Jig, entry.jigMesh);
                readOptional(variant.JigAux, entry.auxJigMesh);
                entry.fileName = variant.Bracket;
                entry.referenceDirection = computeReferenceDirection(*entry.mesh);
                shapeList.push_back(std::move(entry));
            }
}

bool bracketModifierInterface::setShape(attachmentDescriptor& base, const NUX::wstring& name)
{
    auto* record = dynamic_cast<bracketDescriptor*>(&base);
    if (!record)
        return false;
    if (!record->mesh)
        record->mesh = std::make_unique<editMeshNode>();
    record->FileName = name;
    libraryLock.wait(NUX::SYSTEM::mutex::infinite);
    if (record->Brand != library.Brand || record->Model != library.Model)
        openLibrary(record->Brand, record->Model);
    libraryLock.release();

    const bool onTooth = record->IndexGroup >= 0 && record->IndexGroup < jawCount && record->Index >= 0 &&
                         record->Index < toothCount;
    if (onTooth) {
        jigOfTooth[record->IndexGroup][record->Index] = nullptr;
        auxJigOfTooth[record->IndexGroup][record->Index] = nullptr;
    }
    const attachmentShape* shape = nullptr;
    if (!findShape(name, shape))
        return false;
    if (!buildPartMesh(*record->mesh, record->Thickness, name, record->referenceDirection))
        return false;
    if (onTooth) {
        if (shape->jigMesh) {
            prepareForDisplay(*shape->jigMesh);
            jigOfTooth[record->IndexGroup][record->Index] = shape->jigMesh.get();
        }
        if (shape->auxJigMesh) {
            prepareForDisplay(*shape->auxJigMesh);
            auxJigOfTooth[record->IndexGroup][record->Index] = shape->auxJigMesh.get();
        }
    }
    return true;
}

void bracketModifierInterface::refitBracketsOfLayer(std::array<bracketDescriptor, toothCount>& brackets,
                                                    std::array<editMeshNode, toothCount>& jigModels,
                                                    std::array<editMeshNode, toothCount>& jigAuxModels,
                                                    const std::array<editMeshNode*, toothCount>& teeth)
{
    for (int k = 0; k < toothCount; ++k) {
        jigModels[k].clear();
        jigAuxModels[k].clear();
        bracketDescriptor& bracket = brackets[k];
        if (!bracket.isValid())
            continue;
        editMeshNode* tooth = bracket.Index >= 0 && bracket.Index < toothCount ? teeth[bracket.Index] : nullptr;
        if (!tooth || !refitToTooth(bracket, tooth)) {
            // Its shape is gone from the library: the bracket leaves the layer.
            bracket.onNew();
            continue;
        }
        if (editMeshNode* jig = jigOfTooth[bracket.IndexGroup][bracket.Index])
            jigModels[k] = *jig;
        if (editMeshNode* aux = auxJigOfTooth[bracket.IndexGroup][bracket.Index])
            jigAuxModels[k] = *aux;
    }
}

bool bracketModifierInterface::computeBracketKey(const bracketDescriptor& bracket, bracketDescriptor& key,
                                                 const editMeshNode& tooth)
{
    bracket.copyTo(key);
    key.Thickness = 1.0f;
    key.FileName.clear();
    if (!bracket.mesh || bracket.mesh->getEditMesh()->liveFn() == 0 || !key.mesh)
        return false;
    const point3f axis = normalized(bracket.referenceDirection);
    if (axis.length() == 0.0f)
        return false;

    // The body: the bracket without its base.
    editMeshNode body = *bracket.mesh;
    auto* bodyMesh = body.getEditMesh();
    for (std::uint32_t f = 0; f < bodyMesh->fn(); ++f) {
        if (bodyMesh->isFaceDeleted(f))
            continue;
        const auto& face = bodyMesh->F(f);
        for (std::uint32_t i = 0; i < face.count; ++i)
            if (bodyMesh->isVertSelected(bodyMesh->FV(f, i).vertex)) {
                bodyMesh->deleteFace(f);
                break;
            }
    }
    for (std::uint32_t v = 0; v < bodyMesh->vn(); ++v)
        if (bodyMesh->isVertSelected(v))
            bodyMesh->deleteVertex(v);
    if (bodyMesh->liveFn() == 0)
        body = *bracket.mesh;

    matrix4f placement;
    key.getPlacementMatrix(placement);
    const point3f press = pressDirection(key);
    // The tooth, slightly sunk along the press direction, in the key's frame.
    const matrix4f toKey = placement.inverted();
    editMeshNode toothCopy = tooth;
    auto* toothMesh = toothCopy.getEditMesh();
    for (std::uint32_t v = 0; v < toothMesh->vn(); ++v)
        toothMesh->vPos(v) = toKey.transformPoint(toothMesh->vPos(v) - press * 0.75f);
    toothMesh->computeEVEF();

    NUX::MESH::EDITING::ballMesh obstacles;
    NUX::MESH::EDITING::ballApproximation balls;
    if (!balls.makeBallApproximationSplitEdge(toothCopy, 0.75f, 0.75f, obstacles))
        return false;
    obstacles.initSpatial(30);

    NUX::CADENGINE::boundingKeyComputation computation;
    computation.keyLabel = std::to_string(bracket.IndexGroup) + "_" + std::to_string(bracket.Index);
    computation.keyOffset = 0.75f;
    // The offset along vertex normals folds the remeshed surface where its
    // normals turn fast (rim of a rounded body), leaving undercuts that keep
    // the key from being seated: the key is pushed out of the tooth only.
    computation.keyFlag = false;
    editMeshNode keyMesh;
    if (!computation.compute2(body, matrix4f(true), obstacles, axis, keyMesh))
        return false;
    keyMesh.computeVertexFaceNormalizedNormals(true);
    keyMesh.computedBoundingBoxRef(false);
    *key.mesh = std::move(keyMesh);
    return true;
}
