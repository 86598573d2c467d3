#include "attachments/bracketModifierInterface.h"

#include <cstdio>
#include <string>

#include "cadengine/boundingKeyComputation.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/ballMesh.h"
#include "platform/os/osPath.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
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

// Every border loop of the mesh gets a wall of triangles down along -axis,
// oriented like the faces beside the loop, whose bottom is the mesh's new
// border. The wall has two bands over each loop edge, their edges split to
// at most 0.25 (so that the closing over the bottom is fine enough to follow
// the tooth): a fan from the loop down to a fixed middle ring, and below it
// a ladder of quads down to the bottom ring. Pressing the closing moves the
// bottom ring along -axis only, each vertex by its own amount: a quad with
// two sides along the axis stays convex however far they are stretched,
// whereas a fan hung from one loop vertex would fold through itself.
// The bottom ring lies 0.01 below the loop, or with `flat` on one plane
// across the axis 0.01 below the mesh's lowest vertex: a closing over that
// plane cannot meet the mesh, wherever the mesh dips below its rim. The
// middle ring lies halfway down to the bottom one.
void addRimWall(editMeshNode& node, const point3f& axis, bool flat)
{
    std::vector<std::vector<std::uint32_t>> loops;
    auto* mesh = node.getEditMesh();
    if (NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(*mesh, loops) != NUX::MESH::ALGO::HOLEFILLING::HOLE_FILLING_OK)
        return;
    constexpr float longestEdge = 0.25f, depth = 0.01f, band = depth * 0.5f;
    float lowest = std::numeric_limits<float>::max();
    for (std::uint32_t v = 0; v < mesh->vn(); ++v)
        if (!mesh->isVertDeleted(v)) lowest = std::min(lowest, mesh->vPos(v).dot(axis));
    for (const std::vector<std::uint32_t>& loop : loops) {
        if (loop.size() < 3)
            continue;
        std::vector<std::uint32_t> middle(loop.size()), bottom(loop.size());
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const point3f p = mesh->vPos(loop[i]);
            const float drop = flat ? p.dot(axis) - lowest + depth : depth;
            middle[i] = mesh->addVertex(p - axis * (drop - band));
            bottom[i] = mesh->addVertex(p - axis * drop);
        }
        // A cap over the loop would walk loop[i] -> loop[i + 1]; the wall
        // takes its place along that edge.
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const std::size_t j = (i + 1) % loop.size();
            const point3f a = mesh->vPos(middle[i]), b = mesh->vPos(middle[j]);
            const int pieces = std::max(1, int(std::ceil(a.distance(b) / longestEdge)));
            std::uint32_t aboveBefore = middle[i], belowBefore = bottom[i];
            for (int k = 1; k <= pieces; ++k) {
                std::uint32_t above = middle[j], below = bottom[j];
                if (k < pieces) {
                    const point3f q = a + (b - a) * (float(k) / float(pieces));
                    above = mesh->addVertex(q);
                    below = mesh->addVertex(q - axis * band);
                }
                mesh->addTriFace(loop[i], above, aboveBefore);
                mesh->addTriFace(aboveBefore, above, below);
                mesh->addTriFace(aboveBefore, below, belowBefore);
                aboveBefore = above;
                belowBefore = below;
            }
            mesh->addTriFace(loop[i], loop[j], middle[j]);
        }
    }
    mesh->computeEVEF();
}

// Closes every hole of the key; true when each one was filled.
bool closeKey(editMeshNode& keyMesh)
{
    namespace HF = NUX::MESH::ALGO::HOLEFILLING;
    HF::computeHoleFillingParams filling;
    filling.fair = false;
    filling.refineMinBorderEdges = 0;
    filling.maxHoleDiameter = 10.0f;
    filling.densityControlFactor = 3.0f;
    filling.relaxationWeight = 0.7f;
    filling.relaxationPasses = 10;
    filling.maxHoleEdges = 1000;
    if (HF::computeTriangulateHole(keyMesh, filling) != HF::HOLE_FILLING_OK)
        return false;
    for (const HF::holeFillingResult& hole : filling.holes)
        if (hole.result != HF::HOLE_FILLING_OK)
            return false;
    return true;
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
    // The shape list and its jig meshes are shared by every record: the
    // positioning's tooth jobs build their brackets at the same time.
    libraryLock.wait(NUX::SYSTEM::mutex::infinite);
    struct unlock {
        NUX::SYSTEM::mutex& m;
        ~unlock() { m.release(); }
    } held{libraryLock};
    if (record->Brand != library.Brand || record->Model != library.Model)
        openLibrary(record->Brand, record->Model);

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
        if (!refitToTooth(bracket, tooth)) {
            // Its shape is not in the library (a catalogue missing or
            // changed): the bracket keeps its record and placement, without
            // jigs, so that nothing the user placed is lost.
            std::printf("refitBracketsOfLayer: the bracket of tooth %d has no shape \"%s\" in its library; kept "
                        "as placed\n",
                        bracket.Index, std::string(bracket.FileName.begin(), bracket.FileName.end()).c_str());
            continue;
        }
        // A record read with a jaw or tooth off the tables has no jigs.
        if (bracket.IndexGroup < 0 || bracket.IndexGroup >= jawCount || bracket.Index < 0 ||
            bracket.Index >= toothCount)
            continue;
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

    // Close the key: its open side faces the tooth. Its rim first gets a
    // wall straight down along the axis, so that pressing the closing onto
    // the tooth stretches the wall and leaves the key's top, which covers
    // the body out to its rim, where it is.
    // Where the key dips below its rim by more than the wall, a closing
    // hung from the wall would pass through the key: the hole then stays
    // open and the key is closed over a wall down to one plane below it.
    // A key that still cannot be closed is no key.
    const editMeshNode openKey = keyMesh;
    std::uint32_t firstFilling = 0;
    bool closed = false;
    for (const bool flat : {false, true}) {
        if (flat)
            keyMesh = openKey;
        addRimWall(keyMesh, axis, flat);
        firstFilling = keyMesh.fn();
        closed = closeKey(keyMesh);
        if (closed)
            break;
        std::cout << "computeBracketKey: the key's closing would cross the key"
                  << (flat ? ", the key stays open\n" : ", closing it over a flat wall\n");
    }
    if (!closed)
        return false;
    auto* keyEdit = keyMesh.getEditMesh();
    keyMesh.deselectAllFaces();
    keyMesh.deselectAllVertices();
    for (std::uint32_t f = firstFilling; f < keyMesh.fn(); ++f)
        if (!keyEdit->isFaceDeleted(f))
            keyMesh.selectFace(f);
    for (std::uint32_t f = firstFilling; f < keyMesh.fn(); ++f) {
        if (keyEdit->isFaceDeleted(f))
            continue;
        for (std::uint32_t i = 0; i < keyEdit->F2VNUM(f); ++i) keyMesh.selectVert(keyEdit->F2V(f, i));
    }
    keyMesh.computeVertexFaceNormalizedNormals(true);
    keyEdit->computeEVEF();
    keyMesh.computedBoundingBoxRef(false);

    // Press the filling onto the tooth along the press direction. The rays
    // run in the world against a ball cover of the sunk tooth (its balls
    // reach back up to the tooth surface); each vertex moves along the key's
    // own up axis, scaled so that its world move is the measured gap.
    editMeshNode sunkTooth = tooth;
    auto* sunkMesh = sunkTooth.getEditMesh();
    for (std::uint32_t v = 0; v < sunkMesh->vn(); ++v) sunkMesh->vPos(v) = sunkMesh->vPos(v) - press * 0.75f;
    sunkMesh->computeEVEF();
    NUX::MESH::EDITING::ballMesh sunkBalls;
    if (!balls.makeBallApproximationSplitEdge(sunkTooth, 0.75f, 0.75f, sunkBalls))
        return false;
    sunkBalls.initSpatial(30);
    std::vector<point3f> before(keyEdit->vn());
    for (std::uint32_t v = 0; v < keyEdit->vn(); ++v) before[v] = keyEdit->vPos(v);
    const float upScale = placement.transformVector(axis).length();
    if (upScale <= 0.0f)
        return false;
    const auto red = NUX::MESH::vertexColor{0xff, 0x00, 0x00, 0xff};
    for (std::uint32_t v = 0; v < keyEdit->vn(); ++v) {
        if (keyEdit->isVertDeleted(v) || !keyEdit->isVertSelected(v))
            continue;
        const point3f p = placement.transformPoint(keyEdit->vPos(v));
        const point3f origin = p + press * 0.75f;
        const NUX::MESH::EDITING::ray3f ray{{origin.x, origin.y, origin.z}, {-press.x, -press.y, -press.z}};
        point3f hit;
        std::uint32_t ball = 0;
        if (!sunkBalls.intersect(ray, hit, ball, NUX::MESH::EDITING::ballMesh::INTERSECT_NEAREST))
            continue;
        const float gap = hit.distance(origin) - 0.75f;
        if (std::abs(gap) >= 3.0f)
            continue;
        const point3f move = axis * (gap / upScale);
        keyEdit->vPos(v) = keyEdit->vPos(v) - move;
        keyMesh.vCol(v) = red;
        // Where the sunk tooth itself lies under the vertex, press once more
        // so that the key reaches into it.
        point3f onTooth;
        std::uint32_t face = 0;
        float t = 0.0f;
        if (sunkTooth.getRayIntersect(origin, press * -1.0f, onTooth, face, t) &&
            onTooth.distance(placement.transformPoint(keyEdit->vPos(v))) < 3.0f) {
            keyEdit->vPos(v) = keyEdit->vPos(v) - move;
        }
        // The closing never rises above where it was closed: above it, the
        // key's top could be crossed and the key folded.
        const float rise = (keyEdit->vPos(v) - before[v]).dot(axis);
        if (rise > 0.0f)
            keyEdit->vPos(v) = keyEdit->vPos(v) - axis * rise;
        keyMesh.selectVert(v);
    }
    keyMesh.computeVertexFaceNormalizedNormals(true);
    keyMesh.computedBoundingBoxRef(false);
    *key.mesh = std::move(keyMesh);
    return true;
}
